#!/usr/bin/env bash
# Resident memory of the full-screen program after running a program at full speed:
# tmux at 80 x 50, an endless counting program loaded through the dialog and run.
# Usage: bench/memory.sh [SECONDS] (600 by default) with the program built in build/
# (SETKOHOD=PATH: that one).
set -u
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
app=${SETKOHOD:-$root/build/setkohod}
sock=setkohod-memory-$$
t() { tmux -L "$sock" "$@"; }
# The server goes at the end, and the socket it leaves behind with it.
trap 't kill-server 2>/dev/null; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"' EXIT
t new-session -d -s s -x 80 -y 50 "env TERM=tmux-256color LANG=C.UTF-8 '$app'; sleep 5"
sleep 0.5
t send-keys -t s Down Enter
t send-keys -t s -l "$root/tests/programs/long_output.bf"
t send-keys -t s Enter Enter F9
sleep 0.5
pid=$(pgrep -P "$(t list-panes -t s -F '#{pane_pid}')" -f setkohod)
start=$(grep VmRSS /proc/"$pid"/status | awk '{print $2}')
sleep "$seconds"
rss=$(grep VmRSS /proc/"$pid"/status | awk '{print $2}')
peak=$(grep VmHWM /proc/"$pid"/status | awk '{print $2}')
cpu=$(ps -o times= -p "$pid")
t send-keys -t s Escape F8 Up Enter
echo "after ${seconds} s at full speed (${cpu} s of CPU): resident ${rss} KiB (at the start ${start} KiB, peak ${peak} KiB)"
