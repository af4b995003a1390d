#!/usr/bin/env bash
# "Kör alla" on 40 still images at two at a time, against xargs -P 2 (see run_all_images.ts).
set -euo pipefail
cd "$(dirname "$0")/.."
export KLARVO_BIN_DIR="$PWD/${BUILD:-build}/bin"
cd page
exec npx vite-node ../bench/run_all_images.ts
