#!/usr/bin/env bash
# klarvo-sips against ImageMagick's convert doing the same work, side by side in one run:
# wall time with hyperfine, peak resident memory with /usr/bin/time -v, and their ratios.
#   1. a 24-megapixel JPEG (with an sRGB profile) converted to Display P3, relative intent, quality 95
#   2. a 24-megapixel 16-bit TIFF saved as PNG
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-5}
sips="$build/bin/klarvo-sips"
p3="$build/share/klarvo/icc/Display P3.icc"
fixtures=../shared/fixtures/image
cmake --build "$build" -j2 --target klarvo-sips klarvo-profiles >/dev/null

work=$(mktemp -d /tmp/klarvo-bench-sips.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Inputs: a real photo scaled to 6000×4000 (its sRGB profile travels along), and a 16-bit copy.
vips thumbnail "$fixtures/androidx_london.jpg" "$work/photo.jpg[Q=95]" 6000 --height 4000 --size force
vips colourspace "$work/photo.jpg" "$work/photo16.tif" rgb16

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

compare() {
  local name=$1 sips_cmd=$2 magick_cmd=$3
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
    -n klarvo-sips "$sips_cmd" -n convert "$magick_cmd"
  local sips_kb magick_kb
  sips_kb=$(peak_kb bash -c "$sips_cmd")
  magick_kb=$(peak_kb bash -c "$magick_cmd")
  python3 - "$work/$name.json" "$name" "$sips_kb" "$magick_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
name, sips_kb, magick_kb = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
s, m = results["klarvo-sips"]["mean"], results["convert"]["mean"]
print(f"{name}: time klarvo-sips {s:.2f} s, convert {m:.2f} s, ratio {s / m:.2f}; "
      f"peak RSS klarvo-sips {sips_kb / 1024:.0f} MiB, convert {magick_kb / 1024:.0f} MiB, ratio {sips_kb / magick_kb:.2f}")
PY
}

q() { printf '%q' "$1"; }

compare "jpeg24-to-p3" \
  "$(q "$sips") -s format jpeg -s formatOptions 95 --matchToWithIntent $(q "$p3") relative $work/photo.jpg --out $work/a.jpg" \
  "convert $work/photo.jpg -intent Relative -profile $(q "$p3") -quality 95 $work/b.jpg"

compare "tiff16-to-png" \
  "$(q "$sips") -s format png $work/photo16.tif --out $work/c.png" \
  "convert $work/photo16.tif $work/d.png"
