#!/usr/bin/env bash
# Requests per second of the soft PLC's S7 server against snap7's server for 1, 4 and 16 clients
# (snap7's client asking), each server in a process of its own, in alternating rounds
# (bench/s7_server/own_processes.sh). Prints a markdown table. Builds the benchmark in the ci
# preset first.
# Usage: scripts/bench-s7-server.sh [--rounds N] [--clients "1 4 16"] [--min-time S] [--repetitions N]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "${ZELMPI_JOBS:-2}" --target s7_server_bench
exec bench/s7_server/own_processes.sh build/ci/bench/s7_server_bench "$@"
