#!/usr/bin/env bash
# klarvo's window against WebKitGTK's own MiniBrowser showing the same built page from disk, in one
# run under Xvfb: time from start to page-ready, and resident memory of each process tree once idle.
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1280x800x24" node bench/window_start.mjs "${BUILD:-build}"
