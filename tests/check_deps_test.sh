#!/usr/bin/env bash
# tools/check-deps under a PATH of stubs: one stub for each command of tools/packages
# but those taken away. apt-get, sudo, dpkg-query, apt-config and id are stubs that
# write their calls to a log; apt-get "installs" a package by marking it installed and
# putting its command on the PATH. First the ways of installing (cmake missing, tmux's
# command there but not its package); then, for each command a target runs, that a
# PATH without it makes the target install the package that brings it back.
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

# "package command" for each package of the list whose check is a command.
awk '!/^#/ && NF && $2 !~ /\// { print $1, $2 }' "$source/tools/packages" >"$work/commands"

# What the targets run (the Makefile, the tests, CPack), each a command that a plain
# Debian may lack; each must come from a package of the list for that target.
runs=(
  "run: cmake make g++"
  "test: cmake make g++ clang++ tmux pgrep strace python3 groff man dpkg-shlibdeps file readelf lintian em++ node npm chromium"
  "fuzz: cmake make clang++"
  "bench: cmake make g++"
  "picture: cmake make g++ tmux python3"
  "package: cmake make g++ dpkg-shlibdeps file readelf"
  "web: cmake make python3 em++ node"
  "format: clang-format git"
)

# A fresh PATH of stubs, and dpkg's list of installed packages ("name provides...").
# Without lackCommand on the PATH, and without the packages of lackPackages in dpkg's
# list. Options: root|user, sudo|nosudo, apt|noapt, lists|nolists, ok|failfirst.
lackCommand=cmake
lackPackages=tmux
setup() {
  rm -rf "$work/bin" "$work/lists" "$work/log" "$work/status" "$work/updated"
  mkdir -p "$work/bin" "$work/lists"
  local package command
  while read -r package command; do
    [ "$command" == "$lackCommand" ] || printf '#!%s\n' "$bash" >"$work/bin/$command"
  done <"$work/commands"
  awk '!/^#/ && NF { print $1 }' "$source/tools/packages" | sort -u |
    grep -vxF -f <(tr ' ' '\n' <<<"$lackPackages" | grep .) >"$work/status"
  [ "$4" == lists ] && touch "$work/lists/deb_dists_main_binary-amd64_Packages"
  cat >"$work/bin/dpkg-query" <<EOF
#!$bash
echo "dpkg-query \$*" >>"$work/log"
while read -r name provides; do echo "\$name installed \$provides"; done <"$work/status"
echo "gone-nodejs config-files npm"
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
  while read -r package command; do
    [ "\$package" == "\$arg" ] && printf '#!$bash\n' >"$work/bin/\$command" && $chmod +x "$work/bin/\$command"
  done <"$work/commands"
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
installOf() { echo "apt-get install -y -q --no-install-recommends $* FRONTEND=noninteractive;"; }

setup root nosudo apt lists ok
check "root: status" "status=0" "$(run test)"
check "root: apt-get installs cmake and tmux, and nothing else" "$(installOf cmake tmux)" "$(calls)"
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
  "$(installOf cmake tmux)apt-get update -q FRONTEND=noninteractive;$(installOf cmake tmux)" "$(calls)"

setup user nosudo apt lists ok
check "user without sudo: fails" "status=1" "$(run test)"
check "user without sudo: nothing run" "" "$(calls)"
check "user without sudo: the command to run" "  sudo apt-get install cmake tmux" "$(tail -1 "$work/err")"

setup root nosudo noapt lists ok
check "no apt-get: fails" "status=1" "$(run test)"
check "no apt-get: the command to run" "  apt-get install cmake tmux" "$(tail -1 "$work/err")"

setup root nosudo apt lists ok
printf '#!%s\n' "$bash" >"$work/bin/cmake"; chmod +x "$work/bin/cmake"; echo tmux >>"$work/status"
check "nothing missing: status" "status=0" "$(run test)"
check "nothing missing: apt-get not run" "" "$(calls)"
check "nothing missing: silent" "" "$(cat "$work/err")"

# npm from a nodejs that holds it: no npm package, but an installed one that provides
# it counts (apt could not install Debian's npm beside that nodejs). A package only
# configured (removed, its files kept: dpkg-query's stub always lists one that
# provided npm) counts for nothing.
lackCommand=none lackPackages=npm
setup root nosudo apt lists ok
sed -i 's/^nodejs$/nodejs nodejs-dev (= 20), npm (= 10.8.2), nodejs-legacy/' "$work/status"
check "npm provided by nodejs: status" "status=0" "$(run test)"
check "npm provided by nodejs: nothing installed" "" "$(calls)"
setup root nosudo apt lists ok
check "npm provided by a removed package: status" "status=0" "$(run test)"
check "npm provided by a removed package: npm installed" "$(installOf npm)" "$(calls)"

# Each command a target runs, taken away with its package: that package is installed
# and the command is back.
declare -A rows=()
for line in "${runs[@]}"; do
  for command in ${line#*:}; do rows["${line%%:*} $command"]=1; done
done
while read -r package command targets; do
  [[ -z $package || $package == \#* || $command == */* ]] && continue
  for target in $targets; do rows["$target $command"]=1; done
done <"$source/tools/packages"
for row in $(printf '%s\n' "${!rows[@]}" | sort | tr ' ' ':'); do
  target=${row%%:*} lackCommand=${row#*:}
  lackPackages=$(awk -v c="$lackCommand" '$2 == c { print $1 }' "$work/commands")
  setup root nosudo apt lists ok
  if [ -z "$lackPackages" ]; then
    check "make $target runs $lackCommand: a package of tools/packages brings it" "a package" "none"
    continue
  fi
  check "make $target without $lackCommand: status" "status=0" "$(run "$target")"
  check "make $target without $lackCommand: installs $lackPackages alone" "$(installOf $lackPackages)" "$(calls)"
  [ -x "$work/bin/$lackCommand" ] && ok=yes || ok=no
  check "make $target without $lackCommand: $lackCommand back" yes $ok
done

echo "check-deps: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
