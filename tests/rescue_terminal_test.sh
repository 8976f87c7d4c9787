#!/usr/bin/env bash
# The recovery file where ends are hard: a crash, two programs ended together in one
# folder, a second signal during the write, and a terminal that stopped reading. tmux
# at 80 x 50 on servers of its own; every wait polls with a deadline.
set -u
app=$(realpath "$1")
source "$(dirname "$0")/tmux_lib.sh"
capture_flags=-J  # the messages name long paths
home="$work/home"
mkdir "$home"
# A tmux server stopped below goes on again before anything asks it to end.
stopped=""
trap '[ -n "$stopped" ] && kill -CONT "$stopped" 2>/dev/null; remove_servers_of $$; rm -rf "$work"' EXIT

# The byte of a program file at column x, row y.
cell() { dd if="$1" bs=1 skip=$((($3 - 1) * 82 + $2 - 1)) count=1 2>/dev/null; }
# The program's pid in this server's pane: the pane's shell runs it, or runs strace
# that runs it. Never by the binary alone: other tests may run the same one meanwhile.
pid_of_app() {
  local pane
  pane=$(t list-panes -t s -F '#{pane_pid}')
  pgrep -x -f "$app" -P "$pane" || pgrep -x -f "$app" -P "$(pgrep -P "$pane" | head -1)"
}

# Starts the program in folder $1 under $work; $2 goes before it on the command line.
start() {
  new_server rescue
  mkdir -p "$work/$1"
  t new-session -d -s s -x 80 -y 50 \
    "cd '$work/$1'; ulimit -c 0; env HOME='$home' TERM=tmux-256color LANG=C.UTF-8 ${2:-} '$app'; echo \"STATUS=\$?\"; sleep 600"
  t set-option -t s -g status off >/dev/null
  wait_for "[*] Работать" || bad "$1: no menu"
}
# Types one character into the editor's first cell.
type_cell() {
  keys Enter
  text "$1"
  expect_row_matching "$2: typed" 5 "^ \{11\}$1"
}
saved_with() {  # name, file, the byte at column 12, row 5
  if [ "$(stat -c %s "$2" 2>/dev/null)" = 2050 ] && [ "$(cell "$2" 12 5)" = "$3" ]; then ok
  else bad "$1: $2 is not the grid"; fi
}

# A crash writes the recovery file and says so, then ends as that signal does.
for sig in ABRT SEGV BUS FPE ILL TRAP SYS; do
  start "crash-$sig"
  type_cell Q "sig$sig"
  kill "-$sig" "$(pid_of_app)"
  expect "sig$sig: the status" "STATUS=$((128 + $(kill -l "$sig")))"
  expect "sig$sig: the message" "записана в $work/crash-$sig/setkohod.save"
  saved_with "sig$sig" "$work/crash-$sig/setkohod.save" Q
done

# Two programs in one folder (two tabs of a window that closes), and an earlier rescue
# there: three files, each told where it went.
mkdir -p "$work/twice"
printf 'earlier' >"$work/twice/setkohod.save"
start twice
type_cell A "first of two"
first_sock=$sock
first_pid=$(pid_of_app)
sock=""  # kept: new_server would end it
start twice
type_cell Z "second of two"
second_pid=$(pid_of_app)
kill -HUP "$first_pid" "$second_pid"
expect "second of two: the status" "STATUS=129"
second_said=$(screen | grep -o "записана в .*")
second_sock=$sock
sock=$first_sock
expect "first of two: the status" "STATUS=129"
first_said=$(screen | grep -o "записана в .*")
t kill-server 2>/dev/null
rm -f "$socket_dir/$first_sock"
sock=$second_sock
if [ "$(cat "$work/twice/setkohod.save")" = earlier ]; then ok; else bad "two: the earlier rescue replaced"; fi
for said in "$first_said" "$second_said"; do
  case "$said" in
    "записана в $work/twice/setkohod.2.save" | "записана в $work/twice/setkohod.3.save") ok ;;
    *) bad "two: told '$said'" ;;
  esac
done
if [ "$first_said" != "$second_said" ] &&
   [ "$(cell "${first_said#записана в }" 12 5)$(cell "${second_said#записана в }" 12 5)" = AZ ]; then ok
else bad "two: the files do not hold both grids"; fi

# TERM, then HUP while the recovery file is written (its fsync held for two seconds):
# the file whole, the message, the status of the first.
if strace -o /dev/null true 2>/dev/null; then
  start slow "strace -f -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=2000000"
  type_cell S "slow write"
  pid=$(pid_of_app)
  kill -TERM "$pid"
  # The file is there, its fsync held: the write is under way when HUP comes.
  if poll_until test -e "$work/slow/setkohod.save"; then ok; else bad "slow write: no file begun"; fi
  kill -HUP "$pid" 2>/dev/null
  expect "slow write: the status" "STATUS=143"
  expect "slow write: the message" "записана в $work/slow/setkohod.save"
  saved_with "slow write" "$work/slow/setkohod.save" S
else
  echo "strace cannot trace here: the slow write is not tried"
fi

# The terminal stops reading while a program prints at full speed: once a frame's write
# is blocked, SIGTERM still ends the program within a few seconds, with its file.
start stuck
type_cell X "stuck terminal"
keys Home
text "1+:."
keys F9
pid=$(pid_of_app)
server=$(pgrep -f "tmux -L $sock" | head -1)
blocked_in_write() { [ "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" = 1 ]; }
# Nothing may ask the stopped server anything (it would never answer) until it goes on.
stopped=$server
kill -STOP "$server"
blocked=no ended=no
if poll_until blocked_in_write; then
  blocked=yes
  kill -TERM "$pid"
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  poll_until gone && ended=yes
fi
kill -CONT "$server"
stopped=""
if [ $blocked = yes ]; then ok; else bad "stuck terminal: the program never blocked in a write"; fi
if [ $ended = yes ]; then ok; else bad "stuck terminal: still running after SIGTERM"; fi
saved_with "stuck terminal" "$work/stuck/setkohod.save" X
expect "stuck terminal: the status" "STATUS=143"

report "rescue terminal"
