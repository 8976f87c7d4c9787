#!/usr/bin/env bash
# The debugging mode's editor in a real terminal: tmux at 80 x 50 on a server of its own.
# A text pasted with bracketed paste lands as a block at the cursor, line under line
# (tmux sends its line ends as CR, as terminals do), and Ctrl-Z takes it back in one
# step; Ctrl and Shift with the arrows arrive as keys of their own; a paste past the
# cap or without an end is dropped with a note; a paste in the
# normal mode's editor is typed as ever.
set -u
app=$(realpath "$1")
source "$(dirname "$0")/tmux_lib.sh"

row_has() { screen | sed -n "${1}p" | grep -qF -- "$2"; }
expect_in_row() {  # name, row, a text the row holds
  if poll_until row_has "$2" "$3"; then ok; else bad "$1: row $2 is '$(screen | sed -n "${2}p")', not '$3'"; fi
}
paste_text() {  # the text, pasted bracketed where the program asked for it
  t set-buffer -b p -- "$1"
  t paste-buffer -p -d -b p -t s
  sleep 0.05
}

new_server paste-test
t new-session -d -s s -x 80 -y 50 \
  "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app' --debug; echo \"STATUS=\$?\"; sleep 600"
t set-option -t s -g status off >/dev/null
expect "menu" "[*] Работать"
keys Enter
expect_in_row "the debugging mode's hint" 27 "F2-Точка"
# While this editor waits the terminal reports the mouse (SGR); a click at (30, 10)
# puts the cursor there, and a byte typed lands in that cell.
mouse_flags() { t display -p -t s '#{mouse_sgr_flag} #{mouse_button_flag}'; }
flags_are() { [ "$(mouse_flags)" == "$1" ]; }
if poll_until flags_are "1 1"; then ok; else bad "mouse reports asked for: $(mouse_flags)"; fi
t send-keys -t s -H 1b 5b 3c 30 3b 33 30 3b 31 30 4d 1b 5b 3c 30 3b 33 30 3b 31 30 6d
text "Z"
expect_in_row "a click puts the cursor on the cell" 10 "                             Z"
keys BSpace BSpace
expect_row "Backspace takes it away" 10 ""
t send-keys -t s -H 1b 5b 3c 30 3b 31 32 3b 35 4d 1b 5b 3c 30 3b 31 32 3b 35 6d
# The editor starts at (12, 5).
paste_text $'v"Жук"\n>,,,@'
expect_in_row "the paste's first line at the cursor" 5 '           v"Жук"'
expect_in_row "its second line under it, same column" 6 "           >,,,@"
keys C-z
if poll_until row_is 5 ""; then ok; else bad "Ctrl-Z takes the whole paste back"; fi
expect_in_row "the second line too" 6 ""
# Ctrl-Down: typing goes down; Shift-Right then F12 shows a selection of 2 x 1.
keys C-Down
text "ab"
expect_in_row "typed downwards" 5 "           a"
expect_in_row "typed downwards, second" 6 "           b"
keys S-Right F12
expect_in_row "the status window's selection" 34 "Блок: 2 x 1 (12,7)"
keys F12 Escape C-Right

# A paste past the cap (1 MiB) is read to its end and dropped whole: nothing of it is
# typed, its Ctrl-C ends nothing, and the status window opens to say why.
python3 -c 'import sys; sys.stdout.write(("ZZZZ\x03ZZZ\n" * 150000))' >"$work/big.txt"
t load-buffer -b big "$work/big.txt"
t paste-buffer -p -d -b big -t s
expect_in_row "a paste past the cap, refused" 37 "Вставка отклонена: текст длиннее 1 МиБ"
if screen | sed -n 1,25p | grep -q Z; then bad "nothing of a paste past the cap lands in the grid"; else ok; fi
keys F12
text "k"
expect_in_row "keys type again after it" 7 "            k"

# A paste start with no end: after a second without a byte it is dropped with a note,
# and the keys act again.
t send-keys -t s -H 1b 5b 32 30 30 7e
text "lost"
expect_in_row "an unfinished paste, dropped" 37 "Вставка отброшена: терминал не прислал её конец"
if screen | sed -n 1,25p | grep -q lost; then bad "nothing of an unfinished paste lands in the grid"; else ok; fi
keys F12
text "m"
expect_in_row "keys type after the unfinished paste" 7 "            km"
keys F8 Up Enter
expect "Выход asks first: the grid has changes not saved" "В сетке есть несохранённые изменения."
keys Enter
expect "exit" "STATUS=0"
if flags_are "0 0"; then ok; else bad "mouse reports off again after the exit: $(mouse_flags)"; fi

# Ctrl-C ends the program once an unfinished paste has been given up.
t kill-session -t s
t new-session -d -s s -x 80 -y 50 \
  "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app' --debug; echo \"STATUS=\$?\"; sleep 600"
expect "menu again" "[*] Работать"
keys Enter
expect_in_row "the debugging mode's hint again" 27 "F2-Точка"
t send-keys -t s -H 1b 5b 32 30 30 7e
expect_in_row "the unfinished paste, dropped" 37 "Вставка отброшена"
keys C-c
expect "Ctrl-C after an unfinished paste" "STATUS=255"

# Without --debug a paste is typed as keys: its line ends do nothing.
t kill-session -t s
t new-session -d -s s -x 80 -y 50 \
  "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app'; echo \"STATUS=\$?\"; sleep 600"
expect "menu, normal mode" "[*] Работать"
keys Enter
expect_in_row "the normal mode's hint" 27 "F9-Запуск F8-Меню  q,w,e,r,t"
paste_text $'xy\nz'
expect_in_row "typed in one row" 5 "           xyz"
keys F8 Up Enter
expect "exit, normal mode" "STATUS=0"

report "terminal paste"
