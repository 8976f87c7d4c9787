#!/bin/bash
# The first run of a fresh process at delay 0, headless (as the runner makes it), plain
# (F9) and debugged (F9 under --debug, panel and recording included), for every bench
# program: the fastest of RUNS processes each, taken in turn (on a shared machine the
# slower ones time the neighbours), in milliseconds, the debugged run's minor page
# faults, the headless run's time over the plain one's and the plain run's over the
# debugged one's (1.00: as fast).
set -euo pipefail
bin=${1:-build/bench/setkohod-first-run}
runs=${RUNS:-5}
fastest() { sort -n | head -1; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
printf '%-18s %11s %10s %10s %8s %14s %14s\n' program headless_ms plain_ms debug_ms faults headless/plain plain/debug
for program in cell_counters stack_arithmetic stack_values string_mode self_modifying trampolines constant_divisors printing; do
  # The three in turn, so that a drift of the machine's speed meets them alike.
  runs_out=$(for ((i = 0; i < runs; ++i)); do
    echo "headless $("$bin" headless "$program")"
    echo "plain $("$bin" plain "$program")"
    echo "debug $("$bin" debug "$program")"
  done)
  headless=$(awk '$1 == "headless" {print $2}' <<<"$runs_out" | fastest)
  plain=$(awk '$1 == "plain" {print $2}' <<<"$runs_out" | fastest)
  debug=$(awk '$1 == "debug" {print $2}' <<<"$runs_out" | fastest)
  faults=$(awk '$1 == "debug" {print $3}' <<<"$runs_out" | median)
  printf '%-18s %11s %10s %10s %8s %14.2f %14.2f\n' "$program" "$headless" "$plain" "$debug" "$faults" \
    "$(awk -v h="$headless" -v p="$plain" 'BEGIN {print h / p}')" "$(awk -v p="$plain" -v d="$debug" 'BEGIN {print p / d}')"
done
