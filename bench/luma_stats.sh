#!/usr/bin/env bash
# The info panel's brightness measurement: get_luma_stats through klarvo-bridge against the same
# ffprobe signalstats run bare, on a 10-second 1080p clip. klarvo adds the bridge, a `which`
# lookup and reading the frame tags.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
bridge="$PWD/$build/bin/klarvo-bridge"
work=$(mktemp -d /tmp/klarvo-bench-luma.XXXXXX)
trap 'rm -rf "$work"' EXIT

clip="$work/clip.mp4"
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p "$clip"
printf '%s\n' '{"id":1,"cmd":"get_luma_stats","args":{"path":"'"$clip"'"}}' > "$work/request.jsonl"

filter="movie=$clip:loop=1,select=not(mod(n\\,30)),signalstats"
tags=frame_tags=lavfi.signalstats.YMIN,lavfi.signalstats.YMAX,lavfi.signalstats.YAVG
klarvo_cmd="'$bridge' < '$work/request.jsonl' > /dev/null"
bare_cmd="ffprobe -v error -f lavfi -i '$filter' -show_entries $tags -of default=nw=1 -read_intervals %+#60 > /dev/null"

hyperfine --style none --warmup 1 --runs "${RUNS:-10}" --export-json "$work/luma.json" \
  -n klarvo "$klarvo_cmd" -n ffprobe "$bare_cmd" > /dev/null
python3 - "$work/luma.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
k, f = r["klarvo"]["mean"], r["ffprobe"]["mean"]
print(f"brightness measurement: klarvo {k * 1000:.0f} ms, bare ffprobe {f * 1000:.0f} ms, "
      f"ratio {k / f:.3f}, klarvo's own time {(k - f) * 1000:+.0f} ms")
PY
