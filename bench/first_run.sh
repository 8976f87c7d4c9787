#!/bin/bash
# The first run of a fresh process at delay 0, plain (F9) and debugged (F9 under
# --debug, panel and recording included), for every bench program: the median of RUNS
# processes each, in milliseconds, the debugged run's minor page faults, and the plain
# run's time over the debugged one's (1.00: as fast).
set -euo pipefail
bin=${1:-build/bench/setkohod-first-run}
runs=${RUNS:-5}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
printf '%-18s %10s %10s %8s %7s\n' program plain_ms debug_ms faults ratio
for program in cell_counters stack_arithmetic stack_values string_mode self_modifying trampolines constant_divisors; do
  plain=$(for ((i = 0; i < runs; ++i)); do "$bin" plain "$program" | cut -d' ' -f1; done | median)
  debug_runs=$(for ((i = 0; i < runs; ++i)); do "$bin" debug "$program"; done)
  debug=$(cut -d' ' -f1 <<<"$debug_runs" | median)
  faults=$(cut -d' ' -f2 <<<"$debug_runs" | median)
  printf '%-18s %10s %10s %8s %7.2f\n' "$program" "$plain" "$debug" "$faults" "$(awk -v p="$plain" -v d="$debug" 'BEGIN {print p / d}')"
done
