#!/usr/bin/env bash
# Debugging mode in a real terminal: tmux at 80 x 50 on a server of its own. A program
# with a breakpoint, F9, the pause at it, F6 twice, F7, Esc; the panel on the screen.
set -u
app=$(realpath "$1")
source "$(dirname "$0")/tmux_lib.sh"

row_has() { screen | sed -n "${1}p" | grep -qF -- "$2"; }
expect_in_row() {  # name, row, a text the row holds
  if poll_until row_has "$2" "$3"; then ok; else bad "$1: row $2 is '$(screen | sed -n "${2}p")', not '$3'"; fi
}
first_row_has() { colours | sed -n 1p | grep -qF -- "$1"; }
# From the editor's start cell (12, 5) to (5, 1).
to_column_5_row_1() {
  for _ in 1 2 3 4; do keys Up; done
  for _ in $(seq 7); do keys Left; done
}

printf '1.2.3.4.5.@\n' >"$work/count.txt"
new_server debug-test
t new-session -d -s s -x 80 -y 50 \
  "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app' --debug --text count.txt; echo \"STATUS=\$?\"; sleep 600"
t set-option -t s -g status off >/dev/null
expect "menu" "[*] Работать"

keys Enter
expect_in_row "the debugging mode's hint" 27 "F2-Точка F3-Набл F4-К курсору F7-Шаг"
# To the "3" at (5, 1); a breakpoint there.
to_column_5_row_1
keys F2 Right
# The breakpoint on DOS red, which a 256-colour terminal gets as its colour 124.
if poll_until first_row_has $'\e[48;5;124m3'; then ok; else bad "the breakpoint's colour"; fi

keys F9
expect_in_row "paused at the breakpoint" 31 "Шагов: 4   Задержка: 0 мс   пауза"
expect_in_row "pointer" 30 "Указатель: столбец 5, строка 1"
expect_in_row "output before the breakpoint's cell" 27 "║ 1 2 "
expect_in_row "breakpoints listed" 35 "Точки останова: (5,1)"
expect_in_row "stack" 32 "Стек: глубина 100"
expect_in_row "output history" 41 "║ 1 2 "
if poll_until first_row_has $'\e[48;5;130m3'; then ok; else bad "the pointer's highlight on the breakpoint"; fi

keys F6
expect_in_row "one step back" 31 "Шагов: 3 "
keys F6
expect_in_row "two steps back" 31 "Шагов: 2 "
expect_in_row "output two steps back" 41 "║ 1 "
expect_in_row "pointer two steps back" 30 "Указатель: столбец 3, строка 1"
keys F7
expect_in_row "one step on" 31 "Шагов: 3 "
expect_in_row "the 2 pushed again" 33 "║  2="
expect_in_row "output one step on" 27 "║ 1  "

# Shift-F2 while paused takes the breakpoint away; a watch on the paused cursor's cell.
keys S-F2
expect_in_row "Shift-F2 cleared the breakpoints" 35 "Точки останова: нет"
keys Right F3
expect_in_row "a watch on the cursor's cell" 36 "Наблюдение: (5,1)"

keys Escape
expect_in_row "grid back after Esc" 1 "1.2.3.4.5.@"
expect_in_row "how the run ended" 31 "прервана"
keys F8 Up Enter
expect "exit" "STATUS=0"

# Space pressed again and again to pass a breakpoint, more often than the run needs: it
# passes the "1" ten times, and the five Spaces after its end never type into the grid.
printf '55+>1-:v\n   ^   _@\n' >"$work/loop.txt"
t kill-session -t s
t new-session -d -s s -x 80 -y 50 \
  "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app' --debug --text loop.txt; echo \"STATUS=\$?\"; sleep 600"
expect "menu, the loop" "[*] Работать"
keys Enter
expect_in_row "the loop's editor" 27 "F2-Точка"
to_column_5_row_1
keys F2 F9
expect_in_row "paused at the loop's breakpoint" 31 "пауза"
# A click (an SGR report) at (1, 2) puts the paused cursor there.
t send-keys -t s -H 1b 5b 3c 30 3b 31 3b 32 4d 1b 5b 3c 30 3b 31 3b 32 6d
expect_in_row "a click moves the paused cursor" 38 "Курсор: (1,2), x=0 y=1: 32="
for _ in $(seq 15); do keys Space; done
expect_in_row "the loop ran to its end" 31 "завершена"
expect_in_row "the loop's grid as it was" 1 "55+>1-:v"
expect_in_row "its second row as it was" 2 "   ^   _@"
keys Space
expect_in_row "a Space after the end says why it types nothing" 39 "Запуск окончен: пробел пишется"
expect_in_row "and types nothing" 1 "55+>1-:v"
text "x "
expect_in_row "another key, then Space types" 1 "55+>x :v"
keys F8 Up Enter
expect "Выход asks first: the grid has changes not saved" "В сетке есть несохранённые изменения."
keys Enter
expect "exit, the loop" "STATUS=0"

report "terminal debugging mode"
