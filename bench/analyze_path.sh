#!/usr/bin/env bash
# analyze_path for 200 mixed files sent at once through klarvo-bridge, against the floor set by the
# tool runs the analysis must make: the two ffprobe queries of every video and the image tool's
# read of every still, run bare by `xargs -P2` (two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
bridge="$PWD/$build/bin/klarvo-bridge"
sips="$PWD/$build/bin/klarvo-sips"
fixtures="$PWD/../shared/fixtures"
work=$(mktemp -d /tmp/klarvo-bench-analyze.XXXXXX)
trap 'rm -rf "$work"' EXIT

videos=(androidx_sample.mp4 androidx_bear-vp9.webm androidx_sample_12_5fps_720p_1s.mp4 exiftool_QuickTime.mov)
images=(pillow_flower2.jpg libpng_pngtest.png pillow_hopper.iccprofile.tif)
: > "$work/requests.jsonl"
: > "$work/ffprobe.args"
: > "$work/sips.args"
for i in $(seq 0 199); do
  case $((i % 5)) in
    0|1) src="$fixtures/video/${videos[i % 4]}"; name="v$i.${src##*.}" ;;
    2|3) src="$fixtures/image/${images[i % 3]}"; name="i$i.${src##*.}" ;;
    4)   src="$fixtures/video/androidx_sample.wav"; name="u$i.wav" ;;
  esac
  cp "$src" "$work/$name"
  printf '{"id":%d,"cmd":"analyze_path","args":{"path":"%s"}}\n' "$i" "$work/$name" >> "$work/requests.jsonl"
  case $name in
    v*) printf '%s\0' -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$work/$name" \
          -v error -select_streams a:0 -show_entries stream=codec_type -of default=nokey=1:noprint_wrappers=1 \
          "$work/$name" >> "$work/ffprobe.args" ;;
    i*) printf '%s\0' -g all "$work/$name" >> "$work/sips.args" ;;
  esac
done

floor="xargs -0 -n 9 -P 2 ffprobe < '$work/ffprobe.args' > /dev/null; xargs -0 -n 3 -P 2 '$sips' < '$work/sips.args' > /dev/null"
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/result.json" \
  -n klarvo-bridge "'$bridge' < '$work/requests.jsonl' > /dev/null" \
  -n floor "$floor"
python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"analyze_path x200: klarvo-bridge {r['klarvo-bridge']:.3f} s, bare tool floor {r['floor']:.3f} s, "
      f"ratio {r['klarvo-bridge'] / r['floor']:.3f}")
PY
