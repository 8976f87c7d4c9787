#!/usr/bin/env bash
# `setkohod FILE` in a real terminal (tmux at 80 x 50, a server of its own): the grid
# shows the file before the first menu, and Ctrl-F in the save dialog brings the path
# back whole; a --text file saved over itself stays the same text.
set -u
app=$(realpath "$1")
programs=$(realpath "$2")
source "$(dirname "$0")/tmux_lib.sh"

start() {  # the program's arguments
  new_server file-test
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
keys F8
expect "menu after the run" "[*] Работать"
inode=$(stat -c %i "$work/привет.txt")
keys Down Down Enter C-f Enter     # saved over itself: still the same text
saved() { [ "$(stat -c %i "$work/привет.txt")" != "$inode" ]; }  # a save renames a new file over it
if poll_until saved && [ "$(od -An -tx1 "$work/привет.txt")" == "$(printf '"тевирП",,,,,,@\n' | od -An -tx1)" ]; then
  ok
else
  bad "the text file was not saved as text"
fi
keys Up Enter
expect "exit after the text file" "STATUS=0"

# A program file with LF line ends: loaded as it is, with a hint left on stderr that
# shows once the terminal is back.
printf '>"ko",,@\n' >"$work/lf.bf"
start "$work/lf.bf"
expect_row "LF file as a program file" 1 '>"ko",,@'
keys Up Enter
expect "exit after the LF file" "STATUS=0"
expect "hint after the screen" "нужен ключ --text"

report "terminal with a file"
