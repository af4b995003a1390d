#!/usr/bin/env bash
# A video job through klarvo-bridge against the same ffmpeg command run bare, on a short 640×360 clip
# (where any fixed cost a job adds shows) and a 10-second 1080p clip (where the check of the finished
# output is measured against the encode it follows).
# klarvo adds: the bridge, the source probe, the frame count (beside ffmpeg), progress parsing, the
# output check and the rename.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
bridge="$PWD/$build/bin/klarvo-bridge"
work=$(mktemp -d /tmp/klarvo-bench-video.XXXXXX)
trap 'rm -rf "$work"' EXIT
args="-c:v libx264 -crf 20 -preset medium -profile:v main -pix_fmt yuv420p -movflags +faststart -c:a aac -b:a 192k"

# bench_case NAME SIZE SECONDS ROUNDS
bench_case() {
  local name=$1 size=$2 seconds=$3 rounds=$4
  local dir="$work/$name"
  mkdir -p "$dir"
  local clip="$dir/clip.mp4"
  ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$clip"
  printf '%s\n' '{"id":1,"cmd":"run_job","args":{"req":{"job_id":"bench","path":"'"$clip"'","preset_id":"video_h264_mp4"}}}' \
    > "$dir/request.jsonl"

  # The machine is shared, so the two alternate: one run of each per round, the ratio taken round by round.
  local klarvo_cmd="'$bridge' < '$dir/request.jsonl' > /dev/null"
  local bare_cmd="ffmpeg -y -hide_banner -nostats -progress pipe:1 -i '$clip' $args '$dir/bare.mp4' > /dev/null"
  hyperfine --runs 1 --style none -n warmup "$bare_cmd" > /dev/null
  for round in $(seq "$rounds"); do
    hyperfine --runs 1 --style none --export-json "$dir/round$round.json" -n klarvo "$klarvo_cmd" -n ffmpeg "$bare_cmd" \
      > /dev/null
  done
  # The output check on its own: the ffprobe reading the finished file before it may replace the target.
  hyperfine --warmup 1 --runs 10 --style none --export-json "$dir/check.json" -n check \
    "ffprobe -v error -show_entries stream=codec_type,duration,width,height:format=duration -of json '$dir/bare.mp4'" \
    > /dev/null

  python3 - "$name" "$dir/check.json" "$dir"/round*.json <<'PY'
import json, statistics, sys
name, check_path, rounds = sys.argv[1], sys.argv[2], sys.argv[3:]
pairs = []
for path in rounds:
    r = {x["command"]: x["mean"] for x in json.load(open(path))["results"]}
    pairs.append((r["klarvo"], r["ffmpeg"]))
check = json.load(open(check_path))["results"][0]["median"]
k = statistics.mean(p[0] for p in pairs)
f = statistics.mean(p[1] for p in pairs)
median = statistics.median(p[0] / p[1] for p in pairs)
print(f"video job {name}, {len(pairs)} rounds: klarvo {k:.3f} s, bare ffmpeg {f:.3f} s, "
      f"median round ratio {median:.4f}, ratio of means {k / f:.4f}, klarvo's own time {k - f:+.3f} s a job")
print(f"  output check {check * 1000:.1f} ms: encode with check / without {(f + check) / f:.4f}")
PY
}

bench_case 360p-2s 640x360 2 "${ROUNDS_SHORT:-12}"
bench_case 1080p-10s 1920x1080 10 "${ROUNDS:-4}"
