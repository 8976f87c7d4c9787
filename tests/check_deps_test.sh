#!/usr/bin/env bash
# tools/check-deps under a PATH of stubs: cmake is missing, and dpkg does not list
# tmux though its command is there. apt-get, sudo, dpkg-query, apt-config and id are
# stubs that write their calls to a log; apt-get "installs" by marking the package
# installed and, for cmake, putting a cmake on the PATH.
set -u
source=$(realpath "$1")
bash=$(command -v bash)
chmod=$(command -v chmod)  # the stubs run on a PATH without it
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then pass=$((pass + 1)); else
    fail=$((fail + 1)); printf 'FAIL: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"; fi
}

# A fresh PATH with every command of the test list but cmake, and the stubs.
# Options: root|user, sudo|nosudo, apt|noapt, lists|nolists, ok|failfirst.
setup() {
  rm -rf "$work/bin" "$work/lists" "$work/log" "$work/status" "$work/updated"
  mkdir -p "$work/bin" "$work/lists"
  while read -r package check targets; do
    [[ -z $package || $package == \#* || $check == */* || $check == cmake ]] && continue
    ln -s "$(command -v "$check")" "$work/bin/$check"
  done <"$source/tools/packages"
  awk '!/^#/ && NF && $1 != "tmux" { print $1 }' "$source/tools/packages" >"$work/status"
  [ "$4" == lists ] && touch "$work/lists/deb_dists_main_binary-amd64_Packages"
  cat >"$work/bin/dpkg-query" <<EOF
#!$bash
echo "dpkg-query \$*" >>"$work/log"
for arg; do [[ \$arg == -* ]] && continue
  status=not-installed
  while read -r name; do [ "\$name" == "\$arg" ] && status=installed; done <"$work/status"
  echo "\$arg \$status"
done
EOF
  cat >"$work/bin/apt-config" <<EOF
#!$bash
echo "lists='$work/lists/'"
EOF
  cat >"$work/bin/id" <<EOF
#!$bash
[ "$1" == root ] && echo 0 || echo 1000
EOF
  if [ "$3" == apt ]; then
    cat >"$work/bin/apt-get" <<EOF
#!$bash
echo "apt-get \$* FRONTEND=\${DEBIAN_FRONTEND:-}" >>"$work/log"
if [ "\$1" == update ]; then : >"$work/updated"; exit 0; fi
[ "$5" == failfirst ] && [ ! -e "$work/updated" ] && { echo "E: Unable to locate package" >&2; exit 100; }
for arg; do [[ \$arg == -* || \$arg == install ]] && continue
  echo "\$arg" >>"$work/status"
  [ "\$arg" == cmake ] && printf '#!$bash\n' >"$work/bin/cmake" && $chmod +x "$work/bin/cmake"
done
exit 0
EOF
  fi
  if [ "$2" == sudo ]; then
    cat >"$work/bin/sudo" <<EOF
#!$bash
echo "sudo \$*" >>"$work/log"
[ "\$1" == -n ] && shift
exec "\$@"
EOF
  fi
  # env runs the apt-get stub: link the real one.
  ln -s "$(command -v env)" "$work/bin/env"
  chmod +x "$work/bin"/*
  touch "$work/log"
}
run() { PATH="$work/bin" "$bash" "$source/tools/check-deps" "$@" </dev/null 2>"$work/err"; echo "status=$?"; }
calls() { grep -v '^dpkg-query' "$work/log" | tr '\n' ';'; }
install="install -y -q --no-install-recommends cmake tmux FRONTEND=noninteractive"

setup root nosudo apt lists ok
check "root: status" "status=0" "$(run test)"
check "root: apt-get installs cmake and tmux, and nothing else" "apt-get $install;" "$(calls)"
check "root: dpkg asked before and after installing" "2" "$(grep -c '^dpkg-query -W' "$work/log")"
if grep -q "missing here: cmake tmux" "$work/err"; then check "root: says which" 1 1; else
  check "root: says which" "missing here: cmake tmux" "$(cat "$work/err")"; fi

setup user sudo apt nolists ok
check "user with sudo: status" "status=0" "$(run run)"
check "user with sudo, no package lists: update first, through sudo -n, only cmake" \
  "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -q;apt-get update -q FRONTEND=noninteractive;sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends cmake;apt-get install -y -q --no-install-recommends cmake FRONTEND=noninteractive;" \
  "$(calls)"

setup root nosudo apt lists failfirst
check "install fails for want of lists: status" "status=0" "$(run test)"
check "install fails for want of lists: update, then install again" \
  "apt-get $install;apt-get update -q FRONTEND=noninteractive;apt-get $install;" "$(calls)"

setup user nosudo apt lists ok
check "user without sudo: fails" "status=1" "$(run test)"
check "user without sudo: nothing run" "" "$(calls)"
check "user without sudo: the command to run" "  sudo apt-get install cmake tmux" "$(tail -1 "$work/err")"

setup root nosudo noapt lists ok
check "no apt-get: fails" "status=1" "$(run test)"
check "no apt-get: the command to run" "  apt-get install cmake tmux" "$(tail -1 "$work/err")"

setup root nosudo apt lists ok
echo cmake >"$work/bin/cmake"; chmod +x "$work/bin/cmake"; echo tmux >>"$work/status"
check "nothing missing: status" "status=0" "$(run test)"
check "nothing missing: apt-get not run" "" "$(calls)"
check "nothing missing: silent" "" "$(cat "$work/err")"

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
