#!/usr/bin/env bash
# Browser mode's per-call answer time (see http_calls.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/http_calls.mjs "${BUILD:-build}/bin/klarvo-bridge"
