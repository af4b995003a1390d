#!/usr/bin/env bash
# `klarvo convert` as a SLURM job array on this machine (a single-node SLURM with munge): one task
# per line of a file list, then the same array submitted again, which must skip every file. Prints
# the wall time of both submissions beside one plain `klarvo convert -j 1` of the same files.
# Without a working SLURM (sinfo answers nothing) it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
clips=${CLIPS:-8}
if ! command -v sbatch >/dev/null || ! sinfo -h -o %T 2>/dev/null | grep -q idle; then
  echo "slurm_array: no idle SLURM node here; skipped"
  exit 0
fi
cmake --build "$build" -j2 --target klarvo klarvo-media-reader >/dev/null
klarvo=$PWD/$build/bin/klarvo

work=$(mktemp -d /tmp/klarvo-bench-slurm.XXXXXX)
trap 'rm -rf "$work"' EXIT
for i in $(seq -w 1 "$clips"); do
  ffmpeg -v error -f lavfi -i "testsrc=size=640x360:rate=25" -t 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast \
    "$work/clip$i.mov"
done
ls "$work"/clip*.mov >"$work/files.txt"

cat >"$work/array.sh" <<SCRIPT
#!/bin/bash
#SBATCH --job-name=klarvo
#SBATCH --output=$work/task-%a.log
file=\$(sed -n "\${SLURM_ARRAY_TASK_ID}p" $work/files.txt)
exec $klarvo convert -j 1 --skip-existing -p video_prores_proxy -- "\$file"
SCRIPT

submit() {
  local start=$SECONDS
  sbatch --wait --quiet --array="1-$clips" "$work/array.sh"
  echo $((SECONDS - start))
}

first=$(submit)
converted=$(ls "$work"/clip*_proxy.mov | wc -l)
stamps=$(stat -c '%i %Y' "$work"/clip*_proxy.mov)
second=$(submit)
skipped=$(grep -l '^– ' "$work"/task-*.log | wc -l)
[ "$stamps" = "$(stat -c '%i %Y' "$work"/clip*_proxy.mov)" ] && untouched=yes || untouched=no
rm -f "$work"/clip*_proxy.mov
start=$SECONDS
"$klarvo" convert -j 1 -p video_prores_proxy "$work"/clip*.mov >/dev/null
plain=$((SECONDS - start))
echo "slurm_array: $converted of $clips converted in ${first} s (one klarvo convert -j 1: ${plain} s);" \
  "resubmitted: $skipped skipped in ${second} s, outputs untouched: $untouched"
