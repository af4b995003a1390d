#!/usr/bin/env bash
# The drop of many_files.sh on klarvo's window under Xvfb, against the same probes and thumbnails
# run bare by xargs -P 2 (see many_window.ts).
set -euo pipefail
cd "$(dirname "$0")/.."
export KLARVO_BIN_DIR="$PWD/${BUILD:-build}/bin"
cd page
exec xvfb-run -a -s "-screen 0 1280x800x24" npx vite-node ../bench/many_window.ts
