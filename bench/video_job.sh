#!/usr/bin/env bash
# A video job through klarvo-bridge against the same ffmpeg command run bare, on a 10-second 1080p clip.
# klarvo adds: the bridge, an ffprobe run for the frame count, `which` lookups, progress parsing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
bridge="$PWD/$build/bin/klarvo-bridge"
work=$(mktemp -d /tmp/klarvo-bench-video.XXXXXX)
trap 'rm -rf "$work"' EXIT

clip="$work/clip.mp4"
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$clip"

request='{"id":1,"cmd":"run_job","args":{"req":{"job_id":"bench","path":"'"$clip"'","preset_id":"video_h264_mp4"}}}'
printf '%s\n' "$request" > "$work/request.jsonl"
args="-c:v libx264 -crf 20 -preset medium -profile:v main -pix_fmt yuv420p -movflags +faststart -c:a aac -b:a 192k"

# The machine is shared, so the two alternate: one hyperfine run of each per round, and the ratio
# is taken round by round as well as over the means.
klarvo_cmd="'$bridge' < '$work/request.jsonl' > /dev/null"
bare_cmd="ffmpeg -y -hide_banner -nostats -progress pipe:1 -i '$clip' $args '$work/bare.mp4' > /dev/null"
hyperfine --runs 1 --style none -n warmup "$bare_cmd" > /dev/null
for round in $(seq "${ROUNDS:-4}"); do
  hyperfine --runs 1 --style none --export-json "$work/round$round.json" -n klarvo "$klarvo_cmd" -n ffmpeg "$bare_cmd" \
    > /dev/null
done

python3 - "$work"/round*.json <<'PY'
import json, statistics, sys
pairs = []
for path in sys.argv[1:]:
    r = {x["command"]: x["mean"] for x in json.load(open(path))["results"]}
    pairs.append((r["klarvo"], r["ffmpeg"]))
k = statistics.mean(p[0] for p in pairs)
f = statistics.mean(p[1] for p in pairs)
median = statistics.median(p[0] / p[1] for p in pairs)
print(f"video job, {len(pairs)} rounds: klarvo {k:.3f} s, bare ffmpeg {f:.3f} s, "
      f"ratio of means {k / f:.4f} ({(k / f - 1) * 100:+.2f} %), median round ratio {median:.4f}, "
      f"klarvo's own time {k - f:+.3f} s a job")
PY
