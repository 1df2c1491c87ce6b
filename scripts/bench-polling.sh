#!/usr/bin/env bash
# Plant-scale polling on loopback (bench/polling/poll_bench.py): zelhost poll of 100 and 1000
# word tags and of the demo tags through the Ethernet PLC library, cache off and on, beside bare
# snap7 multi-item reads and nodes7, against zelhost serve, interleaved in rounds; then a dead
# PLC (refusing, silent) with and without OFFLINE_RETRY. Prints a markdown table at the end.
# Builds what it needs in the ci preset and fetches nodes7 (npm) into the build folder first.
# Usage: scripts/bench-polling.sh [poll_bench.py options: --rounds N, --part dead, --output FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "${ZELMPI_JOBS:-2}" --target zelhost zelmpi w95_s7_ethernet \
  komfort_ethernet snap7_poll
ctest --preset ci -R '^soft_plc_nodes7_fetch$' >/dev/null
build=build/ci
exec python3 bench/polling/poll_bench.py --zelhost "$build/tools/zelhost/zelhost" \
  --snap7-poll "$build/bench/polling/snap7_poll" \
  --nodes7-modules "$build/tests/ethernet/soft_plc/nodes7/node_modules" --examples examples "$@"
