#!/usr/bin/env bash
# Builds the libFuzzer harnesses (preset fuzz, clang) and runs each for a bounded time, starting
# from its committed seeds (fuzz/corpus/NAME) plus what earlier runs found (build/fuzz/corpus).
# Usage: scripts/fuzz.sh [seconds per fuzzer, default 30] [fuzzer names, default all]
# e.g. scripts/fuzz.sh 3600 tag_list   (an hour on the tag list parser)
# A crash stops the script with the input in build/fuzz/artifacts and a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(parse config_file plant_file tag_list record station_map s7comm s7_server s7_client poll_item)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${ZELMPI_JOBS:-2}"

build=build/fuzz
mkdir -p "$build/artifacts"
declare -A max_len=([parse]=256 [config_file]=4096 [plant_file]=4096 [tag_list]=4096 [record]=4096 [station_map]=4096 [s7comm]=2048 [s7_server]=4096 [s7_client]=4096 [poll_item]=256)
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  log="$build/$name.log"
  echo "== fuzz $name: ${seconds}s"
  # The working corpus first: new finds go there, the committed seeds stay as they are.
  if ! "$build/fuzz/${name}_fuzzer" "$corpus" "fuzz/corpus/$name" -dict="fuzz/$name.dict" \
      -max_total_time="$seconds" -max_len="${max_len[$name]:-4096}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz $name: FAILED (input saved under $build/artifacts, log $log)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz $name: ${runs:-?} runs, no failure"
done
