#!/usr/bin/env bash
# The manual pages render without a warning, and name every option the programs'
# own help names.
set -u
editor=$1
runner=$2
man_dir=$3
pass=0
fail=0
for page in "$man_dir"/setkohod.1 "$man_dir"/setkohod-run.1; do
  warnings=$(groff -k -ww -z -man -Tutf8 "$page" 2>&1)
  if [ -z "$warnings" ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $page: $warnings"; fi
  if command -v man >/dev/null; then
    warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
    if [ -z "$warnings" ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL man -l $page: $warnings"; fi
  fi
done
for pair in "$editor:setkohod.1" "$runner:setkohod-run.1"; do
  program=${pair%%:*}
  page=$man_dir/${pair#*:}
  for option in $("$program" --help | grep -oE -- '--[a-z-]+' | sort -u); do
    escaped=${option//-/\\-}
    if grep -qF -- "$escaped" "$page"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $page lacks $option"; fi
  done
done
echo "man pages: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
