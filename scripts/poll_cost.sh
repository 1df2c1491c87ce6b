#!/usr/bin/env bash
# What a tag read costs zelhost poll, start-up and shutdown left out: the CPU time of a poll
# of CYCLES cycles minus that of one cycle, per tag read; with valgrind installed also the heap
# allocations per tag read after the first cycle.
# Usage: scripts/poll_cost.sh [ZELHOST [TAGFILE [CYCLES]]]
#   defaults: build/ci/tools/zelhost/zelhost, examples/demo.tags, 100001
set -euo pipefail
cd "$(dirname "$0")/.."
zelhost=${1:-build/ci/tools/zelhost/zelhost}
tags=${2:-examples/demo.tags}
cycles=${3:-100001}
tag_count=$(grep -cvE '^[[:space:]]*(#|$)' "$tags")

cpu_seconds() {  # user + system seconds of a poll of $1 cycles
  /usr/bin/time -f '%U %S' "$zelhost" poll "$tags" --interval 0 --cycles "$1" 2>&1 >/dev/null |
    tail -n 1 | awk '{ print $1 + $2 }'
}
one=$(cpu_seconds 1)
many=$(cpu_seconds "$cycles")
awk -v a="$one" -v b="$many" -v n="$cycles" -v t="$tag_count" 'BEGIN {
  printf "%d tags, %d cycles: %.3f us CPU per tag read\n", t, n, (b - a) * 1e6 / ((n - 1) * t) }'

if command -v valgrind >/dev/null; then
  allocations() {  # heap allocations of a poll of $1 cycles
    valgrind --tool=memcheck --leak-check=no "$zelhost" poll "$tags" --interval 0 --cycles "$1" \
      2>&1 >/dev/null | sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
  }
  first=$(allocations 1)
  more=$(allocations 101)
  awk -v a="$first" -v b="$more" -v t="$tag_count" 'BEGIN {
    printf "%.2f heap allocations per tag read after the first cycle\n", (b - a) / (100 * t) }'
fi
