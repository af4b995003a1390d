#!/usr/bin/env bash
# The command line against the bare tools, side by side in one run:
#   1. `klarvo convert -j 2` on 40 photos (converted to Display P3) and 20 short clips (H.264, the
#      default preset) against `xargs -P 2` running the same ffmpeg and klarvo-sips commands
#   2. `klarvo info` on one clip against one bare ffprobe with the same arguments, run in turns
# The batches are timed with hyperfine, the info runs by a small driver; the ratios of the medians
# are printed last.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-1}
cmake --build "$build" -j2 --target klarvo klarvo-sips klarvo-profiles klarvo-media-reader >/dev/null
klarvo=$PWD/$build/bin/klarvo
sips=$PWD/$build/bin/klarvo-sips
p3="$PWD/$build/share/klarvo/icc/Display P3.icc"

work=$(mktemp -d /tmp/klarvo-bench-cli.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"

vips thumbnail ../shared/fixtures/image/androidx_london.jpg "$work/photo.jpg[Q=95]" 2000
for i in $(seq -w 1 40); do cp "$work/photo.jpg" "$work/in/photo$i.jpg"; done
for i in $(seq -w 1 20); do
  ffmpeg -v error -f lavfi -i "testsrc=size=640x360:rate=25" -f lavfi -i "sine=frequency=$((300 + 10#$i * 20))" \
    -t 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac "$work/in/clip$i.mov"
done

# The commands the jobs run, one a line, in the order klarvo takes the files; xargs hands each
# line to env, which runs its first word as the program.
: >"$work/commands"
for photo in "$work"/in/photo*.jpg; do
  printf '%s -s format jpeg -s formatOptions 95 --matchToWithIntent "%s" relative %s --out %s\n' \
    "$sips" "$p3" "$photo" "${photo%.jpg}_bare.jpg" >>"$work/commands"
done
for clip in "$work"/in/clip*.mov; do
  printf 'ffmpeg -y -v error -nostdin -i %s -c:v libx264 -crf 20 -preset medium -profile:v main -pix_fmt yuv420p -movflags +faststart -c:a aac -b:a 192k %s\n' \
    "$clip" "${clip%.mov}_bare.mp4" >>"$work/commands"
done

clean="rm -f $work/in/*_bare.* $work/in/*_DisplayP3_* $work/in/*_h264_crf20.mp4"
hyperfine --style basic --runs "$runs" --prepare "$clean" --export-json "$work/convert.json" \
  -n "klarvo convert -j 2" "$klarvo convert -j 2 --icc convert --profile 'Display P3' $work/in/photo*.jpg $work/in/clip*.mov" \
  -n "xargs -P 2" "xargs -P 2 -L 1 env <$work/commands"

# Alternating runs, so that whatever else the machine does weighs on both alike.
python3 - "$work/info.json" "${INFO_RUNS:-40}" "$klarvo" info "$work/in/clip01.mov" -- \
  ffprobe -v error -show_streams -show_format -print_format json "$work/in/clip01.mov" <<'PY'
import json, subprocess, sys, time
out, runs, rest = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
split = rest.index("--")
commands = [rest[:split], rest[split + 1:]]
times = [[], []]
for round in range(runs + 3):
    for i, command in enumerate(commands):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        if round >= 3:
            times[i].append(time.perf_counter() - start)
median = lambda xs: sorted(xs)[len(xs) // 2]
json.dump({"results": [{"median": median(t)} for t in times]}, open(out, "w"))
PY

python3 - "$work/convert.json" "$work/info.json" <<'PY'
import json, sys
def means(path):
    return [r["median"] for r in json.load(open(path))["results"]]
k, x = means(sys.argv[1])
i, f = means(sys.argv[2])
print(f"convert 40 photos + 20 clips: klarvo {k:.2f} s, xargs -P 2 {x:.2f} s, ratio {k / x:.3f}")
print(f"info on one clip: klarvo {i * 1000:.1f} ms, ffprobe {f * 1000:.1f} ms, ratio {i / f:.3f}")
PY
