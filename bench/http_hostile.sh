#!/usr/bin/env bash
# Browser mode's token-call answer time while strangers pipeline requests and read nothing (see
# http_hostile.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/http_hostile.mjs "${BUILD:-build}/bin/klarvo-bridge" "${HOSTILE:-200}"
