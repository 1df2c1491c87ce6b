#!/usr/bin/env bash
# The polling benchmark in its tiny mode (ctest poll_bench_tiny): it must complete and its table
# must hold a row for every tag list and client and for every dead-PLC case; no figure is checked.
# Usage: tiny_check.sh PYTHON3 ZELHOST SNAP7_POLL NODE NODES7_MODULES EXAMPLES
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 PYTHON3 ZELHOST SNAP7_POLL NODE NODES7_MODULES EXAMPLES" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
table=$(mktemp)
trap 'rm -f "$table"' EXIT
"$1" "$here/poll_bench.py" --zelhost "$2" --snap7-poll "$3" --node "$4" --nodes7-modules "$5" \
  --examples "$6" --tiny --output "$table"

missing=0
expect_row() {  # a table row that starts with these cells
  if ! grep -qF "| $1 |" "$table"; then
    echo "tiny_check: no row '| $1 |'" >&2
    missing=1
  fi
}
for tags in "10 words, DB 10" "demo tags (18, 2 PLCs)" "10 words, answer delay 5 ms"; do
  for client in "zelhost poll, cache off" "zelhost poll, cache 50" \
                "bare snap7, multi-item reads" "nodes7 0.3.18"; do
    expect_row "$tags | $client"
  done
done
expect_row "none: all 5 answer | no key"
for dead in refused silent; do
  expect_row "$dead (1 of 17 tags) | no key"
  expect_row "$dead (1 of 17 tags) | OFFLINE_RETRY=1000"
done
exit "$missing"
