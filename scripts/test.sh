#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the warnings-as-errors build, the
# AddressSanitizer/UndefinedBehaviorSanitizer build and the ThreadSanitizer build; then the
# fuzzers and the soak for a bounded time each, and the Windows module.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
export ZELMPI_JOBS=$jobs  # for scripts/fuzz.sh and scripts/soak.sh

timed() {  # name command...: runs the command and says how long it took
  local start=$SECONDS
  "${@:2}"
  echo "== $1: $((SECONDS - start)) s"
}
build_and_test() {  # preset
  echo "== $1: configure and build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  echo "== $1: tests"
  ctest --preset "$1" -j "$jobs"
}

echo "== format"
scripts/format.sh --check

for preset in ci sanitize tsan; do
  timed "$preset build and tests" build_and_test "$preset"
done

# Bounded runs of the safety nets; longer ones by hand (docs/safety-nets.md).
# Each libFuzzer harness for 30 s (clang, its own build folder).
timed fuzz scripts/fuzz.sh 30
# 15 simulated PLCs with injected faults for 60 s, then 30 s more in each sanitizer build.
timed soak scripts/soak.sh 60 ci
timed "soak under ASan and UBSan" scripts/soak.sh 30 sanitize
timed "soak under TSan" scripts/soak.sh 30 tsan

# The 32-bit Windows module: cross build, tests under wine, release archive.
timed windows scripts/windows/test.sh
