#!/bin/bash
# The first run of a fresh process at delay 0, plain (F9) and debugged (F9 under
# --debug, panel and recording included), for every bench program: the fastest of RUNS
# processes each, taken in turn, in milliseconds (on a shared machine the slower ones
# time the neighbours), the debugged run's minor page faults, and the plain run's time
# over the debugged one's (1.00: as fast).
set -euo pipefail
bin=${1:-build/bench/setkohod-first-run}
runs=${RUNS:-5}
fastest() { sort -n | head -1; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
printf '%-18s %10s %10s %8s %7s\n' program plain_ms debug_ms faults ratio
for program in cell_counters stack_arithmetic stack_values string_mode self_modifying trampolines constant_divisors; do
  # Plain and debugged in turn, so that a drift of the machine's speed meets both alike.
  runs_out=$(for ((i = 0; i < runs; ++i)); do
    echo "plain $("$bin" plain "$program")"
    echo "debug $("$bin" debug "$program")"
  done)
  plain=$(awk '$1 == "plain" {print $2}' <<<"$runs_out" | fastest)
  debug=$(awk '$1 == "debug" {print $2}' <<<"$runs_out" | fastest)
  faults=$(awk '$1 == "debug" {print $3}' <<<"$runs_out" | median)
  printf '%-18s %10s %10s %8s %7.2f\n' "$program" "$plain" "$debug" "$faults" "$(awk -v p="$plain" -v d="$debug" 'BEGIN {print p / d}')"
done
