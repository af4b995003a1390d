#!/usr/bin/env bash
# A video job through klarvo-bridge against the same ffmpeg command run bare, on a short 640×360 clip
# (where any fixed cost a job adds shows) and a 10-second 1080p clip (where the check of the finished
# output is measured against the encode it follows). See video_job.py.
# klarvo adds: the call, progress parsing, the output check (read in-process) and the rename; the
# source's probe is the one its card made when it was dropped.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d /tmp/klarvo-bench-video.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/video_job.py "$PWD/${BUILD:-build}/bin/klarvo-bridge" "$work" "${ROUNDS_SHORT:-12}" "${ROUNDS:-4}"
