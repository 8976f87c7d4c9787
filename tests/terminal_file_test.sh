#!/usr/bin/env bash
# `setkohod FILE` in a real terminal (tmux at 80 x 50, a server of its own): the grid
# shows the file before the first menu, and Ctrl-F in the save dialog brings the path
# back whole.
set -u
app=$(realpath "$1")
programs=$(realpath "$2")
work=$(mktemp -d)
sock=""
runs=0
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT
pass=0
fail=0

t() { tmux -L "$sock" "$@"; }
screen() { t capture-pane -t s -p 2>/dev/null; }
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL: $1"; screen | grep -v '^$' | head -30 | sed 's/^/  | /'; }
# Polls for up to 10 s for row $2 to read $3.
expect_row() {
  for _ in $(seq 200); do
    [ "$(screen | sed -n "${2}p")" == "$3" ] && { ok; return; }
    sleep 0.05
  done
  bad "$1: row $2 is '$(screen | sed -n "${2}p")'"
}
expect() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$2" && { ok; return; }
    sleep 0.05
  done
  bad "$1: no '$2'"
}
keys() { t send-keys -t s "$@"; sleep 0.05; }
start() {  # the program's arguments
  # A server of its own for every start: one still going away takes no other with it.
  [ -n "$sock" ] && t kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="setkohod-file-test-$$-$runs"
  local args=""
  for a in "$@"; do args+=" '$a'"; done
  t new-session -d -s s -x 80 -y 50 \
    "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app'$args; echo \"STATUS=\$?\"; sleep 600"
  t set-option -t s -g status off >/dev/null
}

mkdir "$work/папка"
path="$work/папка/привет.bf"
cp "$programs/hello.bf" "$path"
start "$path"
expect_row "grid shows the file" 2 '@,,,,,,,,,,,,"Hello World!"<'
expect "menu over it" "[*] Работать"
keys Down Down Enter               # "[ ] Сохранить прогу"
expect "save dialog" "Путь к файлу"
keys C-f
expect "Ctrl-F brings the path back" "$path"
keys Enter                         # saved over itself
expect "menu again" "[*] Работать"
if cmp -s "$path" "$programs/hello.bf"; then ok; else bad "saved file differs"; fi
keys Down Enter                    # "[ ] Загрузить прогу": the path is there too
expect "load dialog" "Путь к файлу"
keys C-f
expect "Ctrl-F in the load dialog" "$path"
keys Enter Up Enter
expect "exit" "STATUS=0"

# An ordinary text file with Cyrillic text.
printf '"тевирП",,,,,,@\n' >"$work/привет.txt"
start --text "$work/привет.txt"
expect_row "text file in the grid" 1 '"тевирП",,,,,,@'
keys Enter F9
expect "it runs" "║Привет"
keys F8 Up Enter
expect "exit after the text file" "STATUS=0"

# A program file with LF line ends: loaded as it is, with a hint left on stderr that
# shows once the terminal is back.
printf '>"ko",,@\n' >"$work/lf.bf"
start "$work/lf.bf"
expect_row "LF file as a program file" 1 '>"ko",,@'
keys Up Enter
expect "exit after the LF file" "STATUS=0"
expect "hint after the screen" "нужен ключ --text"

echo "terminal with a file: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
