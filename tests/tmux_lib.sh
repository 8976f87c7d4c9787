# Shared by the real-terminal tests: tmux at 80 x 50 on servers of their own (never the
# default one), keys through send-keys, the screen through capture-pane. Every wait
# polls for its condition until a generous deadline, so that a loaded machine only
# makes a test slower, never wrong. Sourced after `set -u`; gives $work, a folder that
# goes when the script ends, and counts checks with ok and bad.
work=$(mktemp -d)
sock=""
runs=0
pass=0
fail=0
capture_flags=""  # -J joins wrapped lines, for messages longer than a row

# Where tmux -L puts its sockets. A server leaves its socket behind when it ends, so
# each is removed here with its server: every one this script makes is named
# setkohod-<name>-<the script's pid>-<n>.
socket_dir="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"
own_sockets() { compgen -G "$socket_dir/setkohod-*-$$-*"; }
remove_servers_of() {  # pid: every server that script started, and its socket
  local s
  for s in "$socket_dir"/setkohod-*-"$1"-*; do
    [ -e "$s" ] || continue
    tmux -S "$s" kill-server 2>/dev/null
    rm -f "$s"
  done
}
trap 'remove_servers_of $$; rm -rf "$work"' EXIT
# An interrupted script ends through the EXIT trap too.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# A script killed outright (CTest's timeout sends SIGKILL) runs no trap: a watcher
# outside its process group does the same once the script is gone.
( setsid bash -c "$(declare -f remove_servers_of)"'
    socket_dir=$3
    while kill -0 "$1" 2>/dev/null; do sleep 1; done
    remove_servers_of "$1"
    rm -rf "$2"' watcher "$$" "$work" "$socket_dir" </dev/null >/dev/null 2>&1 & )

t() { tmux -L "$sock" "$@"; }
screen() { t capture-pane -t s -p $capture_flags 2>/dev/null; }
colours() { t capture-pane -t s -p -e 2>/dev/null; }
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL: $1"; screen | grep -v '^$' | head -30 | sed 's/^/  | /'; }
# The summary line, and the script's status. Only the last server's socket is still
# there, and none once that server is gone.
report() {
  local left
  left=$(own_sockets | grep -vxF "$socket_dir/$sock")
  if [ -z "$left" ]; then ok; else fail=$((fail + 1)); echo "FAIL: earlier servers left their sockets: $left"; fi
  remove_servers_of $$
  sock=""
  left=$(own_sockets)
  if [ -z "$left" ]; then ok; else fail=$((fail + 1)); echo "FAIL: sockets left behind: $left"; fi
  echo "$1: $pass passed, $fail failed"
  [ "$fail" -eq 0 ]
}

# A server of its own for every start (named after the script and the start), so that
# one still going away takes no other with it; the one before goes, with its socket.
new_server() {
  if [ -n "$sock" ]; then
    t kill-server 2>/dev/null
    rm -f "$socket_dir/$sock"
  fi
  runs=$((runs + 1))
  sock="setkohod-$1-$$-$runs"
}
# The program's process in the pane's shell.
app_pid() { pgrep -P "$(t list-panes -t s -F '#{pane_pid}')" -f setkohod; }

deadline=${SETKOHOD_TEST_DEADLINE:-60}  # seconds
poll_until() {  # command...: true once the command succeeds within the deadline
  local end=$((SECONDS + deadline))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}
has_text() { screen | grep -qF -- "$1"; }
row_is() { [ "$(screen | sed -n "${1}p")" == "$2" ]; }
row_matches() { screen | sed -n "${1}p" | grep -q -- "$2"; }
row_is_not() { local now; now=$(screen | sed -n "${1}p"); [ -n "$now" ] && [ "$now" != "$2" ]; }
cursor_at() { [ "$(t display -p -t s '#{cursor_x} #{cursor_y}' 2>/dev/null)" == "$1 $2" ]; }  # 0-based
wait_for() { poll_until has_text "$1"; }
expect() { if wait_for "$2"; then ok; else bad "$1: no '$2'"; fi; }
expect_row() {  # name, row, the exact text
  if poll_until row_is "$2" "$3"; then ok; else bad "$1: row $2 is '$(screen | sed -n "${2}p")'"; fi
}
expect_row_matching() {  # name, row, a grep pattern
  if poll_until row_matches "$2" "$3"; then ok; else bad "$1: row $2 is '$(screen | sed -n "${2}p")'"; fi
}
# Keys go out in order; the short pause only spaces them as a person would, so that
# an Esc is never taken for the start of the next key's sequence.
keys() { t send-keys -t s "$@"; sleep 0.05; }
text() { t send-keys -t s -l -- "$1"; sleep 0.05; }
