#!/usr/bin/env bash
# The full-screen program in a real terminal: tmux at 80 x 50, typing with
# send-keys and reading the screen, with its colours, through capture-pane.
set -u
app=$(realpath "$1")
programs=$(realpath "$2")
source "$(dirname "$0")/tmux_lib.sh"

# A run of an empty grid is going once the highlight (brown) is in the top row: the
# editor's cursor, where the highlight stands otherwise, is elsewhere in these cases.
in_top_row() { colours | sed -n 1p | grep -qF $'\e[48;5;130m'; }
running() { poll_until in_top_row; }
expect_running() { if running; then ok; else bad "$1: the run did not start"; fi; }

# Starts the program in a fresh terminal of the given size; when it ends the shell
# prints its status and the terminal's modes, then waits.
start_env=""   # extra environment for the next start, e.g. "LINES=24"
start_term=tmux-256color
start_args=""
start() {
  new_server test
  t new-session -d -s s -x "${1:-80}" -y "${2:-50}" \
    "cd '$work'; echo BEFORE; env TERM=$start_term LANG=C.UTF-8 $start_env '$app' $start_args; echo \"STATUS=\$?\"; stty -a | tr ' ;' '\n\n' | grep -E '^-?(icanon|echo)\$' | tr '\n' ' '; echo; tput cnorm >/dev/null; sleep 600"
  t set-option -t s -g status off >/dev/null
  poll_until eval 'has_text "СЕТКОХОД 1.0.1" || has_text "Нужно" || has_text "STATUS="' || true
  start_env=""
  start_term=tmux-256color
  start_args=""
}
# After the program has ended: its status, the shell's screen back, cooked mode.
expect_end() {
  if wait_for "STATUS=$2"; then ok; else bad "$1: status"; return; fi
  if screen | grep -q "BEFORE" && ! screen | grep -qF "СЕТКОХОД 1.0.1"; then ok; else bad "$1: shell screen not restored"; fi
  if screen | grep -qE '^icanon echo'; then ok; else bad "$1: terminal modes not restored"; fi
}
goto_top_left() {  # from the editor's start cell (12, 5)
  for _ in 1 2 3 4; do keys Up; done
  for _ in $(seq 11); do keys Left; done
}

# Start-up: the menu and the frame, in their colours.
start
expect "menu" "[*] Работать"
expect "frame" "╔══════"
# The DOS palette: white on blue as the 256-colour table's nearest entries.
if colours | sed -n 5p | grep -qF $'\e[38;5;231m\e[48;5;19m╔'; then ok; else bad "menu colours"; fi
keys Up Enter
expect_end "exit" 0

# Ctrl-C in the menu.
start
keys C-c
expect_end "ctrl-c" 255

# SIGTERM in the menu and SIGHUP during a full-speed run: the terminal comes back and
# the status is 128 + the signal.
start
kill -TERM "$(app_pid)"
expect_end "sigterm" 143
start
keys Enter F9
expect_running "sighup"
kill -HUP "$(app_pid)"
expect_end "sighup while running" 129

start
keys Enter F9
expect_running "sigterm"
kill -TERM "$(app_pid)"
expect_end "sigterm while running" 143

# Both while a dialog waits for its path.
for signal in TERM:143 HUP:129; do
  start
  keys Down Enter
  expect "load dialog" "Путь к файлу"
  kill -"${signal%:*}" "$(app_pid)"
  expect_end "SIG${signal%:*} in a dialog" "${signal#*:}"
done

# A resize during a run: too small shows the notice and the run goes on; large enough
# again, the screen is back and the output still moving.
start
keys Down Enter
text "$programs/long_output.bf"
keys Enter Enter F9
counting() { screen | sed -n 27p | grep -qE '[0-9]+ [0-9]+ [0-9]+'; }
if poll_until counting; then ok; else bad "counting"; fi
t resize-window -t s -x 80 -y 30
expect "notice during a run" "сейчас 80 × 30"
t resize-window -t s -x 80 -y 50
expect "screen after the resize" "╚═════"
first=$(screen | sed -n 27p)
if poll_until row_is_not 27 "$first"; then ok; else bad "the run stopped after the resize"; fi
keys Escape F8 Up Enter
expect_end "exit after the resize" 0

# Too small a terminal: a notice, then the menu once it is large enough.
start 80 24
expect "size notice" "Нужно 80 × 50, сейчас 80 × 24"
t resize-window -t s -x 80 -y 50
expect "menu after resize" "[*] Работать"
keys Up Enter
expect_end "exit after resize" 0

# Type the help's Hello World (a lower-case h: capital H moves up), run it.
start
keys Enter
goto_top_left
text ">                          v"
keys Down; for _ in $(seq 28); do keys Left; done
text '@,,,,,,,,,,,,"hello World!"<'
keys F9
expect "hello world output" "║hello World!"
expect_row "grid restored" 2 '@,,,,,,,,,,,,"hello World!"<'
# The editor takes the highlight back to its cursor, just after the "<": brown.
if colours | sed -n 2p | grep -qF $'<\e[48;5;130m '; then ok; else bad "highlight on the cursor"; fi

# An endless program, stopped with Esc; then Ctrl-C during a full-speed run.
keys F8 Down Down Down Enter   # "[ ] Новая прога"
keys F9
expect_running "endless program"
keys Escape
expect_row "back in the editor" 26 "╔══════════════════════════════════════════════════════════════════════════════╗"
keys F9
expect_running "endless program again"
keys C-c
expect_end "ctrl-c while running" 255

# Save under a Cyrillic name, start a new program, load it back and run it.
start
keys Down Enter
text "$programs/hello.bf"
keys Enter
keys Enter                      # the editor
keys F9
expect "loaded program runs" "║Hello World!"
keys F8 Down Down Enter
text "программа.bf"
keys Enter
saved() { cmp -s "$work/программа.bf" "$programs/hello.bf"; }
poll_until saved
if cmp -s "$work/программа.bf" "$programs/hello.bf"; then ok; else bad "saved file differs"; fi
keys Down Down Down Enter F8   # new program, back to the menu
keys Down Enter
text "программа.bf"
keys Enter
expect_row "loaded back" 2 '@,,,,,,,,,,,,"Hello World!"<'
keys Up Enter
expect_end "exit after files" 0

# The help: the first page, scrolled, left with Esc.
start
keys Down Down Down Down Enter
expect "help box" "Помощь"
expect "help text" "Сеткоход это интерпретатор языка Befunge"
for _ in $(seq 30); do keys Down; done
expect "scrolled help" "Пропустить следующую ячейку"
keys Escape
expect "menu after help" "[*] Работать"
keys Up Enter
expect_end "exit after help" 0

# ---- Runs at full speed by compiled blocks, and speed changes in the middle ----
# The output moves and one grid cell is highlighted at full speed, at 10 ms a step
# and at full speed again; Esc ends the run and the editor takes the next key.
highlighted() { colours | sed -n 1,25p | grep -o $'\e\[48;5;130m' | wc -l; }
moving() {  # the output line changes within the deadline
  local before; before=$(screen | sed -n 27p)
  poll_until row_is_not 27 "$before"
}
start
keys Down Enter
text "$programs/long_output.bf"
keys Enter Enter F9
for speed in q w q; do
  keys "$speed"
  if moving; then ok; else bad "output moving after $speed"; fi
  if [ "$(highlighted)" -eq 1 ]; then ok; else bad "one highlighted cell after $speed: $(highlighted)"; fi
done
keys Escape
text "Z"
expect_row "the editor after Esc at full speed" 5 "$(printf '%-80s' '           Z' | sed 's/ *$//')"
keys F8 Up Enter
expect_end "exit after the speed changes" 0

# ---- The terminal itself: keys, "&", signals, size, descriptions (issue 12) ----

# Waiting at "&": the cursor in the input place at column 75 of the output line.
asking() { poll_until cursor_at 74 26; }
frame_whole() {
  row_is 26 "╔══════════════════════════════════════════════════════════════════════════════╗" &&
    row_is 28 "╚══════════════════════════════════════════════════════════════════════════════╝" &&
    screen | sed -n 27p | grep -q '^║.*║$' &&
    [ -z "$(screen | sed -n '29,50p' | tr -d ' \n')" ] && row_is 1 "&.@"
}
start
keys Enter
goto_top_left
text "&.@"
keys F9
if asking; then ok; else bad "& asks at column 75"; fi
for _ in $(seq 30); do keys Enter; done
if asking && frame_whole; then ok; else bad "30 Enters at & damaged the frame"; fi
text "abcdefghij"
if poll_until row_is 27 "║$(printf '%73s' '')ghij ║"; then ok; else bad "a long answer shows its end"; fi
keys Enter
if poll_until row_is 27 "║$(printf '%78s' '')║" && frame_whole; then ok; else bad "a non-number answer left something behind"; fi
keys Escape   # on the empty answer: the run ends, the editor takes keys again
keys F8
expect "Esc at & ends the run" "[*] Работать"
keys Up Enter
expect_end "exit after &" 0

# Keypad keys in application mode: Enter chooses, digits are typed as digits.
start
keys KPEnter
expect_row "keypad enter in the menu" 27 "║F9-Запуск F8-Меню  q,w,e,r,t - регулировать скорость$(printf '%26s' '')║"
goto_top_left
keys KP1 KP2 KP* KP-
expect_row "keypad digits and operators" 1 "12*-"
keys F8 Up Enter
expect_end "exit after the keypad" 0

# The same with TERM=xterm-256color inside tmux, a common setting: that description
# names the keypad's 7, 9, 5, 1 and 3 (ESC O w, y, u, q, s) as Home, Page Up, the
# centre, End and Page Down, yet they are digits; the arrows still move the cursor.
start_term=xterm-256color
start
keys Enter
goto_top_left
keys KP7 KP5 KP9 KP1 KP3 KP0 KP/ KPEnter Left Left
text "x"
expect_row "keypad digits under xterm-256color" 1 "75913x/"
keys F8 Up Enter
expect_end "exit after the keypad under xterm-256color" 0

# Every signal that ends a program gives the terminal back, with 128 + the signal.
for signal in USR1:138 PIPE:141 ALRM:142; do
  start
  keys Enter F9
  expect_running "SIG${signal%:*}"
  kill -"${signal%:*}" "$(app_pid)"
  expect_end "SIG${signal%:*} while running" "${signal#*:}"
done

# LINES and COLUMNS from the environment do not override the real size.
start_env="LINES=24 COLUMNS=40"
start
expect "LINES=24 in a 50-row window" "[*] Работать"
keys Up Enter
expect_end "exit with LINES=24" 0

# Keys typed while the size notice is up wait for the screen to be back.
start 80 24
expect "notice" "Нужно 80 × 50, сейчас 80 × 24"
keys Up Enter   # "[ ] Выход", were it acted on
sleep 0.5       # (only lets a wrong exit happen; the right outcome needs no timing)
if has_text "STATUS="; then bad "keys acted under the size notice"; else ok; fi
t resize-window -t s -x 80 -y 50
expect_end "the waiting keys act once the screen is back" 0

# A terminal that cannot address the cursor: the refusal, status 1, nothing sent.
start_term=dumb
start
expect "refusal of TERM=dumb" "этот терминал не поддерживается"
if poll_until has_text "STATUS=1"; then ok; else bad "TERM=dumb: status"; fi

# The theme's colours on request.
start_args="--colours=terminal"
start
expect "menu with the theme's colours" "[*] Работать"
if colours | sed -n 5p | grep -qF $'\e[97m\e[44m╔'; then ok; else bad "theme colours"; fi
keys Up Enter
expect_end "exit with the theme's colours" 0

# An unknown option.
start_args="--colours=strange"
start
if poll_until has_text "STATUS=1" && has_text "--colours=strange"; then ok; else bad "unknown option"; fi

report "terminal"
