#!/usr/bin/env bash
# A drop of 1,000 generated files on the page in Chromium, against the same probes and thumbnails
# run bare by xargs -P 2 (see many_files.ts).
set -euo pipefail
cd "$(dirname "$0")/.."
export KLARVO_BIN_DIR="$PWD/${BUILD:-build}/bin"
cd page
exec npx vite-node ../bench/many_files.ts
