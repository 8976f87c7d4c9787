#!/usr/bin/env bash
# Installing: `cmake --install` into a DESTDIR with a prefix, and the Debian package
# from CPack unpacked into a temporary root; the programs run from there.
set -u
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL: $1"; }
has() { if [ -e "$1" ]; then ok; else bad "missing $1"; fi; }

DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/sk >"$work/install.log" 2>&1 || bad "cmake --install: $(tail -3 "$work/install.log")"
for f in bin/setkohod bin/setkohod-run share/man/man1/setkohod.1 share/man/man1/setkohod-run.1; do has "$work/dest/opt/sk/$f"; done
[ "$("$work/dest/opt/sk/bin/setkohod-run" --version)" == "setkohod-run 1.0.1" ] && ok || bad "installed setkohod-run --version"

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
  for f in usr/bin/setkohod usr/bin/setkohod-run usr/share/man/man1/setkohod.1 usr/share/man/man1/setkohod-run.1; do has "$work/root/$f"; done
  [ "$("$work/root/usr/bin/setkohod-run" --version)" == "setkohod-run 1.0.1" ] && ok || bad "packaged setkohod-run --version"
  [ "$("$work/root/usr/bin/setkohod" --version)" == "setkohod 1.0.1" ] && ok || bad "packaged setkohod --version"
fi
echo "package: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
