#!/usr/bin/env bash
# Installing: `cmake --install` into a DESTDIR with a prefix, and the Debian package
# from CPack unpacked into a temporary root; the programs run from there, the manual
# pages are there compressed and render, the copyright and changelog are Debian's.
set -u
build=$(realpath "$1")
source=$(realpath "$2")
hardening=${3:-hardened}  # plain: a sanitized build, without Debian's hardening
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL: $1"; }
has() { if [ -e "$1" ]; then ok; else bad "missing $1"; fi; }

# The documents under root/prefix: the pages as gzip -9n of the sources (no name, no
# time, so the same bytes every build) that man renders without a warning, no page
# uncompressed, the copyright in Debian's machine-readable form with the licence, the
# changelog readable by dpkg for the version given.
documents() {
  local root=$1 version=$2 page
  for page in setkohod.1 setkohod-run.1; do
    local gz=$root/share/man/man1/$page.gz
    if [ ! -e "$gz" ]; then bad "missing $gz"; continue; fi
    [ ! -e "$root/share/man/man1/$page" ] && ok || bad "$page installed uncompressed too"
    cmp -s <(zcat "$gz") "$source/man/$page" && ok || bad "$gz is not man/$page"
    [ "$(od -An -tx1 -N9 "$gz" | tr -d ' ')" == 1f8b08000000000002 ] && ok || bad "$gz: not gzip -9n: $(od -An -tx1 -N9 "$gz")"
    if command -v man >/dev/null; then
      local shown warnings
      warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$gz" 2>&1 >/dev/null)
      shown=$(LANG=C.UTF-8 MANWIDTH=80 man -l "$gz" 2>/dev/null)
      [ -z "$warnings" ] && ok || bad "man -l $gz: $warnings"
      [ "$shown" == "$(LANG=C.UTF-8 MANWIDTH=80 man -l "$source/man/$page" 2>/dev/null)" ] && grep -q "ИМЯ" <<<"$shown" &&
        ok || bad "man -l $gz renders otherwise than man/$page"
    fi
  done
  examples "$root"
  local copyright=$root/share/doc/setkohod/copyright
  if [ -e "$copyright" ]; then
    [ "$(head -1 "$copyright")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] &&
      grep -qx "Files: \*" "$copyright" && grep -qx "License: Expat" "$copyright" && ok || bad "$copyright: not Debian's format"
    # Its licence text is LICENSE's, the lines indented and blank lines as " .".
    cmp -s <(sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /') \
      <(sed -n '/^License: Expat$/,$p' "$copyright" | sed -n '/^ Permission/,$p') && ok || bad "$copyright: the licence differs from LICENSE"
  else
    bad "missing $copyright"
  fi
  local changelog=$root/share/doc/setkohod/changelog.gz
  if [ -e "$changelog" ]; then
    zcat "$changelog" >"$work/changelog"
    local found
    found=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
    [ "$found" == "$version" ] && ok || bad "$changelog: version $found, not $version"
  else
    bad "missing $changelog"
  fi
}

# Each example of the pages: its status, a piece of what it prints, the example as a
# page shows it. setkohod reads its file before it looks for a terminal, so here, without
# one, it stops with 1 once the file is read (with 2 if not).
examples_run=(
  "1|СЕТКОХОД работает только в терминале.|setkohod /usr/share/doc/setkohod/examples/hello.bf"
  "1|СЕТКОХОД работает только в терминале.|setkohod --text /usr/share/doc/setkohod/examples/hello.txt"
  "1|СЕТКОХОД работает только в терминале.|setkohod --debug /usr/share/doc/setkohod/examples/fibonacci.bf"
  "0|Hello World!|setkohod-run /usr/share/doc/setkohod/examples/hello.bf"
  "0| 7 44|printf '3\n4\n300\n' | setkohod-run /usr/share/doc/setkohod/examples/numbers.bf"
  "0|Hello!|echo '\"!olleH\",,,,,,@' | setkohod-run --text -"
  "4|$(printf '20\t')|setkohod-run --trace --max-steps 20 /usr/share/doc/setkohod/examples/fibonacci.bf"
)
# The pages' examples run against the programs and the example files under root/prefix,
# as the table above says; an example the table lacks fails.
examples() {
  local root=$1 page line command status piece shown found
  for page in setkohod.1 setkohod-run.1; do
    [ -e "$root/share/man/man1/$page.gz" ] || continue
    zcat "$root/share/man/man1/$page.gz" | groff -k -man -Tutf8 -P-cbu -rLL=500n 2>/dev/null |
      awk '/^[^ ]/ { inside = ($0 == "ПРИМЕРЫ"); next } inside && /^       [^ ]/ { sub(/^ +/, ""); print }'
  done >"$work/examples"
  [ -s "$work/examples" ] && ok || bad "no examples in the pages under $root"
  while IFS= read -r command; do
    found=""
    for line in "${examples_run[@]}"; do
      IFS='|' read -r status piece found <<<"$line"
      [ "$found" == "$command" ] && break
    done
    if [ "$found" != "$command" ]; then bad "an example the test does not know: $command"; continue; fi
    local run=${command//\/usr\/share\/doc\/setkohod\/examples/$root/share/doc/setkohod/examples}
    run=$(sed -E "s#(^|\| )(setkohod(-run)?) #\1$root/bin/\2 #g" <<<"$run")
    shown=$(bash -c "$run" 2>&1 </dev/null; echo "status=$?")
    [ "${shown##*status=}" == "$status" ] && grep -qF -- "$piece" <<<"$shown" && ok ||
      bad "example $command under $root: wanted status $status and \"$piece\": $shown"
  done <"$work/examples"
}

DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/sk >"$work/install.log" 2>&1 || bad "cmake --install: $(tail -3 "$work/install.log")"
for f in bin/setkohod bin/setkohod-run; do has "$work/dest/opt/sk/$f"; done
[ "$("$work/dest/opt/sk/bin/setkohod-run" --version)" == "setkohod-run 1.0.1" ] && ok || bad "installed setkohod-run --version"
documents "$work/dest/opt/sk" 1.0.1

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || bad "cpack: $(tail -3 "$work/cpack.log")"
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  bad "no .deb"
else
  ok
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libncursesw6 libstdc++6; do
    grep -q "$lib" <<<"$depends" && ok || bad "Depends lacks $lib: $depends"
  done
  [ "$(dpkg-deb -f "$deb" Package)" == "setkohod" ] && ok || bad "package name"
  dpkg -x "$deb" "$work/root" || bad "dpkg -x"
  for f in usr/bin/setkohod usr/bin/setkohod-run; do has "$work/root/$f"; done
  documents "$work/root/usr" "$(dpkg-deb -f "$deb" Version)"
  [ "$("$work/root/usr/bin/setkohod-run" --version)" == "setkohod-run 1.0.1" ] && ok || bad "packaged setkohod-run --version"
  [ "$("$work/root/usr/bin/setkohod" --version)" == "setkohod 1.0.1" ] && ok || bad "packaged setkohod --version"
  # Built as Debian builds its packages: relocations read-only and bound at start,
  # fortified libc calls, a stack protector.
  for f in usr/bin/setkohod usr/bin/setkohod-run; do
    [ "$hardening" == hardened ] || break
    program=$work/root/$f
    readelf -lW "$program" | grep -q GNU_RELRO && ok || bad "$f: no RELRO"
    readelf -dW "$program" | grep -qE '\(BIND_NOW\)|\(FLAGS_1\).* NOW' && ok || bad "$f: not bound at start (-z now)"
    readelf --dyn-syms -W "$program" | grep -qE ' __[a-z]+_chk(@|$)' && ok || bad "$f: no fortified libc call"
    readelf --dyn-syms -W "$program" | grep -qw __stack_chk_fail && ok || bad "$f: no stack protector"
  done
  # lintian (which make test installs) names nothing, error or warning, nor (where
  # the build has it) the hardening it only mentions; its own failure is one too.
  if command -v lintian >/dev/null; then
    tags=$(lintian --no-cfg --display-info --fail-on error,warning "$deb" 2>"$work/lintian.err")
    status=$?
    [ $status -eq 0 ] || [ $status -eq 2 ] || bad "lintian failed ($status): $(tail -3 "$work/lintian.err")"
    pattern='^[EW]: '
    [ "$hardening" == hardened ] && pattern+='|^I: [^ ]+ hardening-'
    named=$(grep -E "$pattern" <<<"$tags")
    [ -z "$named" ] && [ $status -eq 0 ] && ok || bad "lintian: $named"
  else
    bad "no lintian here (make test installs it: tools/check-deps test)"
  fi
fi
echo "package: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
