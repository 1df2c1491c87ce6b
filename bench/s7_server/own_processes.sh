#!/usr/bin/env bash
# The S7 servers' requests per second, each server in a process of its own as in use (zelhost
# serve, snap7's server): for each client count, rounds of one s7_server_bench process for our
# server and one for snap7's, the order swapped every round (ABBA), each process giving the median
# of its repetitions. Prints a markdown table of the medians over the rounds and their ratio.
# Both servers in one process disturb each other: interleaved in one process the ratio swung
# from 0.7 to 1.37 between runs while separate processes agree within a few per cent.
# Usage: own_processes.sh S7_SERVER_BENCH [--rounds N] [--clients "1 4 16"] [--min-time S]
#                         [--repetitions N]
set -euo pipefail
shopt -s inherit_errexit
[ $# -ge 1 ] || { echo "usage: $0 S7_SERVER_BENCH [--rounds N] [--clients LIST] [--min-time S] [--repetitions N]" >&2; exit 2; }
bench=$1
shift
rounds=4 clients="1 4 16" min_time=0.3 repetitions=5
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 2; }
  case $1 in
    --rounds) rounds=$2 ;;
    --clients) clients=$2 ;;
    --min-time) min_time=$2 ;;
    --repetitions) repetitions=$2 ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ $rounds =~ ^[1-9][0-9]*$ && $repetitions =~ ^[1-9][0-9]*$ ]] ||
  { echo "$0: --rounds and --repetitions take a positive count" >&2; exit 2; }

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# One process: the median requests per second of one server for one client count (one
# repetition reports no aggregate: its own line is the figure).
one_process() {  # SERVER CLIENTS
  local output figure
  output=$("$bench" --benchmark_filter="^$1/real_time/threads:$2\$" \
    --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>"$errors") ||
    { echo "$0: $bench failed for $1 with $2 clients:" >&2; tail -5 "$errors" >&2; exit 1; }
  figure=$(awk -F, -v name="\"$1/real_time/threads:$2" \
    '$1 == name "_median\"" || $1 == name "\"" { figure = $7 } END { print figure }' <<<"$output")
  [ -n "$figure" ] || { echo "$0: $1 with $2 clients gave no figure" >&2; exit 1; }
  echo "$figure"
}

median_of() {  # figures...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "| clients | our server, requests/s | snap7's server, requests/s | ratio | rounds | load before |"
echo "|---:|---:|---:|---:|---:|---|"
for n in $clients; do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  ours=() theirs=()
  for ((round = 0; round < rounds; ++round)); do
    if ((round % 2 == 0)); then
      ours+=("$(one_process OurServer "$n")")
      theirs+=("$(one_process Snap7Server "$n")")
    else
      theirs+=("$(one_process Snap7Server "$n")")
      ours+=("$(one_process OurServer "$n")")
    fi
  done
  our_median=$(median_of "${ours[@]}")
  their_median=$(median_of "${theirs[@]}")
  awk -v n="$n" -v a="$our_median" -v b="$their_median" -v r="$rounds" -v l="$load" \
    'BEGIN { printf "| %s | %.0f | %.0f | %.2f | %s | %s |\n", n, a, b, a / b, r, l }'
done
