#!/usr/bin/env bash
# The full-screen program in a real terminal: tmux at 80 x 50, typing with
# send-keys and reading the screen, with its colours, through capture-pane.
set -u
app=$(realpath "$1")
programs=$(realpath "$2")
sock=""
runs=0
work=$(mktemp -d)
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT
pass=0
fail=0

t() { tmux -L "$sock" "$@"; }
screen() { t capture-pane -t s -p 2>/dev/null; }
colours() { t capture-pane -t s -p -e 2>/dev/null; }
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL: $1"; screen | grep -v '^$' | head -30 | sed 's/^/  | /'; }

# Waits up to 5 s for a text on the screen.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
expect() { if wait_for "$2"; then ok; else bad "$1: no '$2'"; fi; }
expect_row() {  # name, row, text
  for _ in $(seq 100); do
    [ "$(screen | sed -n "${2}p")" == "$3" ] && { ok; return; }
    sleep 0.05
  done
  bad "$1: row $2 is '$(screen | sed -n "${2}p")'"
}
keys() { t send-keys -t s "$@"; sleep 0.05; }
text() { t send-keys -t s -l -- "$1"; sleep 0.05; }

# Starts the program in a fresh terminal of the given size; when it ends the shell
# prints its status and the terminal's modes, then waits.
start() {
  # A server of its own for every start: a server that is still going away does not
  # take the next one with it.
  [ -n "$sock" ] && t kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="setkohod-test-$$-$runs"
  t new-session -d -s s -x "${1:-80}" -y "${2:-50}" \
    "cd '$work'; echo BEFORE; env TERM=tmux-256color LANG=C.UTF-8 '$app'; echo \"STATUS=\$?\"; stty -a | tr ' ;' '\n\n' | grep -E '^-?(icanon|echo)\$' | tr '\n' ' '; echo; tput cnorm >/dev/null; sleep 600"
  t set-option -t s -g status off >/dev/null
  wait_for "СЕТКОХОД 1.0.1" || wait_for "Нужно" || true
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
if colours | sed -n 5p | grep -qF $'\e[97m\e[44m╔'; then ok; else bad "menu colours"; fi
keys Up Enter
expect_end "exit" 0

# Ctrl-C in the menu.
start
keys C-c
expect_end "ctrl-c" 255

# SIGTERM in the menu and SIGHUP during a full-speed run: the terminal comes back and
# the status is 128 + the signal.
app_pid() { pgrep -P "$(t list-panes -t s -F '#{pane_pid}')" -f setkohod; }
start
kill -TERM "$(app_pid)"
expect_end "sigterm" 143
start
keys Enter F9
sleep 0.3
kill -HUP "$(app_pid)"
expect_end "sighup while running" 129

start
keys Enter F9
sleep 0.3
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
counting() { for _ in $(seq 100); do screen | sed -n 27p | grep -qE '[0-9]+ [0-9]+ [0-9]+' && return 0; sleep 0.05; done; return 1; }
if counting; then ok; else bad "counting"; fi
t resize-window -t s -x 80 -y 30
expect "notice during a run" "сейчас 80 × 30"
t resize-window -t s -x 80 -y 50
expect "screen after the resize" "╚═════"
first=$(screen | sed -n 27p)
sleep 0.3
if [ "$(screen | sed -n 27p)" != "$first" ]; then ok; else bad "the run stopped after the resize"; fi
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
# The editor takes the highlight back to its cursor, just after the "<".
if colours | sed -n 2p | grep -qF $'<\e[43m '; then ok; else bad "highlight on the cursor"; fi

# An endless program, stopped with Esc; then Ctrl-C during a full-speed run.
keys F8 Down Down Down Enter   # "[ ] Новая прога"
keys F9
sleep 0.3
keys Escape
expect_row "back in the editor" 26 "╔══════════════════════════════════════════════════════════════════════════════╗"
keys F9
sleep 0.3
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
for _ in $(seq 50); do [ -f "$work/программа.bf" ] && break; sleep 0.05; done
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
highlighted() { colours | sed -n 1,25p | grep -o $'\e\[43m' | wc -l; }
moving() {  # the output line changes within a generous deadline
  local before; before=$(screen | sed -n 27p)
  for _ in $(seq 100); do [ "$(screen | sed -n 27p)" != "$before" ] && return 0; sleep 0.05; done
  return 1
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

echo "terminal: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
