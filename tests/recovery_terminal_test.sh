#!/usr/bin/env bash
# The recovery file in a real terminal: Ctrl-C and SIGTERM with and without unsaved
# changes, tmux at 80 x 50 on servers of its own. Every wait polls with a deadline.
set -u
app=$(realpath "$1")
programs=$(realpath "$2")
source "$(dirname "$0")/tmux_lib.sh"
capture_flags=-J  # the messages name long paths
home="$work/home"
mkdir "$home"

# The byte of a program file at column x, row y.
cell() { dd if="$1" bs=1 skip=$((($3 - 1) * 82 + $2 - 1)) count=1 2>/dev/null; }

# Starts the program in a folder of its own under $work, with a home folder of its own;
# a second argument is a file for its command line.
start() {
  new_server recovery
  mkdir -p "$work/$1"
  t new-session -d -s s -x 80 -y 50 \
    "cd '$work/$1'; env HOME='$home' TERM=tmux-256color LANG=C.UTF-8 '$app' ${2:-}; echo \"STATUS=\$?\"; sleep 600"
  t set-option -t s -g status off >/dev/null
  wait_for "[*] Работать" || bad "$1: no menu"
}
no_file() { if [ ! -e "$2" ]; then ok; else bad "$1: $2 was written"; fi; }
no_message() { if ! screen | grep -qF "прога записана"; then ok; else bad "$1: a recovery message"; fi; }

# Nothing typed: Ctrl-C writes nothing.
start plain
keys C-c
expect "ctrl-c, nothing typed" "STATUS=255"
no_file "ctrl-c, nothing typed" "$work/plain/setkohod.save"
no_file "ctrl-c, nothing typed" "$home/setkohod.save"
no_message "ctrl-c, nothing typed"

# A cell typed in the editor: Ctrl-C writes setkohod.save here and says so.
start typed
keys Enter
text "x"
expect_row_matching "typed" 5 '^ \{11\}x'
keys C-c
expect "ctrl-c after typing" "STATUS=255"
expect "ctrl-c after typing, the message" "записана в $work/typed/setkohod.save"
if [ "$(stat -c %s "$work/typed/setkohod.save" 2>/dev/null)" = 2050 ] &&
   [ "$(cell "$work/typed/setkohod.save" 12 5)" = x ]; then ok; else bad "ctrl-c after typing: the file"; fi

# A file loaded and left as it was: SIGTERM writes nothing.
start loaded
cp "$programs/hello.bf" "$work/loaded/hello.bf"
keys Down Enter
text "hello.bf"
keys Enter
expect "loaded" '"Hello World!"'
kill -TERM "$(app_pid)"
expect "sigterm after a load" "STATUS=143"
no_file "sigterm after a load" "$work/loaded/hello.bf.save"
no_file "sigterm after a load" "$work/loaded/setkohod.save"
no_message "sigterm after a load"

# The loaded file changed: SIGTERM writes hello.bf.save beside it.
start changed
cp "$programs/hello.bf" "$work/changed/hello.bf"
keys Down Enter
text "hello.bf"
keys Enter
expect "loaded to change" '"Hello World!"'
keys Enter
text "Z"
expect_row_matching "changed" 5 '^ \{11\}Z'
kill -TERM "$(app_pid)"
expect "sigterm after a change" "STATUS=143"
expect "sigterm after a change, the message" "записана в $work/changed/hello.bf.save"
if [ "$(cell "$work/changed/hello.bf.save" 12 5)" = Z ] && cmp -s "$work/changed/hello.bf" "$programs/hello.bf"
then ok; else bad "sigterm after a change: the files"; fi

# A file named on the command line counts as loaded: unchanged, nothing; changed,
# its .save.
mkdir -p "$work/named"
cp "$programs/hello.bf" "$work/named/hello.bf"
start named hello.bf
expect "named on the command line" '"Hello World!"'
kill -TERM "$(app_pid)"
expect "sigterm, file named and unchanged" "STATUS=143"
no_file "sigterm, file named and unchanged" "$work/named/hello.bf.save"
no_file "sigterm, file named and unchanged" "$work/named/setkohod.save"
start named hello.bf
expect "named on the command line" '"Hello World!"'
keys Enter
text "Z"
expect_row_matching "named and changed" 5 '^ \{11\}Z'
kill -TERM "$(app_pid)"
expect "sigterm, file named and changed" "STATUS=143"
if [ "$(cell "$work/named/hello.bf.save" 12 5)" = Z ]; then ok; else bad "sigterm, file named and changed: the file"; fi

# SIGTERM while a program that changes itself runs: the program as typed is written.
start running
keys Enter
for _ in 1 2 3 4; do keys Up; done
for _ in $(seq 11); do keys Left; done
text "77*0 0p"
expect_row_matching "typed to run" 1 '^77\*0 0p'
keys F9
# "p" has put a byte that draws as a blank over the first "7".
expect_row_matching "running, the grid changed by p" 1 '^ 7\*0 0p'
kill -TERM "$(app_pid)"
expect "sigterm while running" "STATUS=143"
if [ "$(head -c 7 "$work/running/setkohod.save" 2>/dev/null)" = "77*0 0p" ]; then ok
else bad "sigterm while running: the file"; fi

report "recovery terminal"
