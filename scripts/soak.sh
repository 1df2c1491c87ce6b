#!/usr/bin/env bash
# Builds the soak in a preset (default ci) and runs it: 15 simulated PLCs, every kind of tag,
# injected faults, the host's shutdown at the end (tests/soak/soak_main.cpp).
# Usage: scripts/soak.sh [seconds, default 60] [preset, default ci] [more soak options]
# e.g. scripts/soak.sh 14400            (four hours)
#      scripts/soak.sh 600 ci --wait-scale 1 --seed 42
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
preset=${2:-ci}
shift $(( $# < 2 ? $# : 2 ))

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target zelmpi_soak -j "${ZELMPI_JOBS:-2}"
"build/$preset/tests/soak/zelmpi_soak" --duration "$seconds" "$@"
