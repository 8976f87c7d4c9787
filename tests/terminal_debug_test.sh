#!/usr/bin/env bash
# Debugging mode in a real terminal: tmux at 80 x 50 on a server of its own. A program
# with a breakpoint (red: 124 of the 256 colours), F9, the pause at it, F6 twice, F7, Esc; the panel on the screen.
set -u
app=$(realpath "$1")
work=$(mktemp -d)
sock="setkohod-debug-test-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
pass=0
fail=0

t() { tmux -L "$sock" "$@"; }
screen() { t capture-pane -t s -p 2>/dev/null; }
colours() { t capture-pane -t s -p -e 2>/dev/null; }
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL: $1"; screen | grep -v '^$' | head -50 | sed 's/^/  | /'; }
# Waits up to 10 s for row $2 to hold the text $3.
expect_in_row() {
  for _ in $(seq 200); do
    screen | sed -n "${2}p" | grep -qF -- "$3" && { ok; return; }
    sleep 0.05
  done
  bad "$1: row $2 is '$(screen | sed -n "${2}p")', not '$3'"
}
keys() { t send-keys -t s "$@"; sleep 0.05; }

printf '1.2.3.4.5.@\n' >"$work/count.txt"
t new-session -d -s s -x 80 -y 50 \
  "cd '$work'; env TERM=tmux-256color LANG=C.UTF-8 '$app' --debug --text count.txt; echo \"STATUS=\$?\"; sleep 600"
t set-option -t s -g status off >/dev/null
expect_in_row "menu" 8 "[*] Работать"

keys Enter
expect_in_row "the debugging mode's hint" 27 "F2-Точка F4-До курсора F7-По шагам"
# From the editor's start cell (12, 5) to the "3" at (5, 1); a breakpoint there.
for _ in 1 2 3 4; do keys Up; done
for _ in $(seq 7); do keys Left; done
keys F2 Right
# The breakpoint on DOS red, which a 256-colour terminal gets as its colour 124.
for _ in $(seq 100); do colours | sed -n 1p | grep -qF $'\e[48;5;124m3' && break; sleep 0.05; done
if colours | sed -n 1p | grep -qF $'\e[48;5;124m3'; then ok; else bad "the breakpoint's colour"; fi

keys F9
expect_in_row "paused at the breakpoint" 31 "Шагов: 4   Задержка: 0 мс   пауза"
expect_in_row "pointer" 30 "Указатель: столбец 5, строка 1"
expect_in_row "output before the breakpoint's cell" 27 "║ 1 2 "
expect_in_row "breakpoints listed" 35 "Точки останова: (5,1)"
expect_in_row "stack" 32 "Стек: глубина 100"
expect_in_row "output history" 38 "║ 1 2 "
if colours | sed -n 1p | grep -qF $'\e[48;5;130m3'; then ok; else bad "the pointer's highlight on the breakpoint"; fi

keys F6
expect_in_row "one step back" 31 "Шагов: 3 "
keys F6
expect_in_row "two steps back" 31 "Шагов: 2 "
expect_in_row "output two steps back" 38 "║ 1 "
expect_in_row "pointer two steps back" 30 "Указатель: столбец 3, строка 1"
keys F7
expect_in_row "one step on" 31 "Шагов: 3 "
expect_in_row "the 2 pushed again" 33 "║  2="
expect_in_row "output one step on" 27 "║ 1  "

keys Escape
expect_in_row "grid back after Esc" 1 "1.2.3.4.5.@"
keys F8 Up Enter
expect_in_row "exit" 1 "STATUS=0"

echo "terminal debugging mode: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
