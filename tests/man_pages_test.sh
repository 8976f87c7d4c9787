#!/usr/bin/env bash
# The manual pages: they render without a warning, in UTF-8 and with no locale at all
# (transliterated there, not with letters dropped); no menu item's name breaks across
# lines at any width; they name every option the programs' own help names, and every
# exit status the programs give, with the message that goes with it.
set -u
editor=$1
runner=$2
man_dir=$3
programs=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $1"; }
pages=("$man_dir"/setkohod.1 "$man_dir"/setkohod-run.1)

# Plain text of a page at a width (on a device: utf8 unless given), without bold or
# underlining.
render() { groff -k -man -T"${3:-utf8}" -P-cbu -rLL="$2"n -rLT="$2"n "$1" 2>/dev/null; }

command -v man >/dev/null || bad "no man here (make test installs it: tools/check-deps test)"
for page in "${pages[@]}"; do
  for device in utf8 ascii latin1; do
    warnings=$(groff -k -ww -z -man -T$device "$page" 2>&1)
    [ -z "$warnings" ] && ok || bad "groff -T$device $page: $warnings"
  done
  # man as a reader runs it: in a UTF-8 locale, and with none (LANG unset).
  warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] && ok || bad "man -l $page: $warnings"
  warnings=$(env -i PATH="$PATH" MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] && ok || bad "man -l $page with LANG unset: $(head -3 <<<"$warnings") ($(wc -l <<<"$warnings") lines)"
done
for pair in "setkohod.1:setkohod - polnoekrannyj redaktor i poshagovyj interpretator Befunge" \
            "setkohod-run.1:setkohod-run - vypolnit' programmu na Befunge bez ekrana"; do
  shown=$(env -i PATH="$PATH" MANWIDTH=200 man -l "$man_dir/${pair%%:*}" 2>/dev/null | tr -s ' ')
  grep -qF -- "${pair#*:}" <<<"$shown" && ok || bad "${pair%%:*} with LANG unset: no \"${pair#*:}\" in: $(sed -n 3,4p <<<"$shown")"
done

# The menu's items, each whole on one line with single spaces, at every width, in
# UTF-8 and transliterated.
items_utf8=("«[ ] Работать»" "«[ ] Загрузить прогу»" "«[ ] Сохранить прогу»" "«[ ] Новая прога»" "«[ ] Помошь»"
            "«[ ] Выход»" "«Новая прога»")
items_ascii=("<<[ ] Rabotat'>>" "<<[ ] Zagruzit' progu>>" "<<[ ] Sohranit' progu>>" "<<[ ] Novaya proga>>"
             "<<[ ] Pomosh'>>" "<<[ ] Vyhod>>" "<<Novaya proga>>")
count() { grep -oF -- "$2" <<<"$1" | wc -l; }
for device in utf8 ascii; do
  declare -n items=items_$device
  wide=$(render "$man_dir/setkohod.1" 2000 $device)
  for item in "${items[@]}"; do
    [ "$(count "$wide" "$item")" -gt 0 ] && ok || bad "setkohod.1 (-T$device) does not name \"$item\""
  done
  broken=""
  for width in $(seq 40 120); do
    shown=$(render "$man_dir/setkohod.1" "$width" $device)
    for item in "${items[@]}"; do
      [ "$(count "$shown" "$item")" == "$(count "$wide" "$item")" ] || broken+=" \"$item\" at $width;"
    done
  done
  [ -z "$broken" ] && ok || bad "setkohod.1 (-T$device): item names broken or spread:$broken"
  unset -n items
done

for pair in "$editor:setkohod.1" "$runner:setkohod-run.1"; do
  program=${pair%%:*}
  page=$man_dir/${pair#*:}
  for option in $("$program" --help | grep -oE -- '--[a-z-]+' | sort -u); do
    escaped=${option//-/\\-}
    grep -qF -- "$escaped" "$page" && ok || bad "$page lacks $option"
  done
done

# The items of a page's КОДЫ ВЫХОДА, one a line: the status, a tab, its text.
statuses() {
  render "$1" 2000 | awk '
    /^[^ ]/ { inside = ($0 == "КОДЫ ВЫХОДА"); next }
    !inside { next }
    /^       [0-9]/ {
      if (tag != "") print tag "\t" text
      tag = $0; sub(/^ +/, "", tag); text = tag; sub(/  +.*/, "", tag); sub(/^[^ ]+( \+ N)?/, "", text)
      next
    }
    /^        / { text = text " " $0; next }
    /^       / { if (tag != "") print tag "\t" text; tag = "" }
    END { if (tag != "") print tag "\t" text }' | tr -s ' '
}
# Each way a program ends, as it ends: the status, and the message its page must give
# with that status ("-": none).
cp "$programs/hello.bf" "$work/hello.bf"
ends=(
  "setkohod.1|0|-|$editor --version"
  "setkohod.1|1|-|$editor --no-such-option"
  "setkohod.1|1|-|$editor --version >/dev/full"
  "setkohod.1|1|СЕТКОХОД работает только в терминале.|$editor $work/hello.bf </dev/null"
  "setkohod.1|1|СЕТКОХОД: этот терминал не поддерживается (проверьте TERM).|TERM=dumb script -qec '$editor $work/hello.bf' /dev/null"
  "setkohod.1|2|-|$editor $work/none.bf"
  "setkohod-run.1|0|-|$runner $work/hello.bf"
  "setkohod-run.1|1|-|$runner --no-such-option"
  "setkohod-run.1|1|-|$runner --trace-file $work/hello.bf $work/hello.bf"
  "setkohod-run.1|2|-|$runner $work/none.bf"
  "setkohod-run.1|2|-|$runner --trace-file $work/no/trace $work/hello.bf"
  "setkohod-run.1|3|-|$runner $programs/divide_by_zero.bf"
  "setkohod-run.1|3|-|$runner $programs/input_ends.bf </dev/null"
  "setkohod-run.1|4|-|$runner --max-steps 1 $work/hello.bf"
  "setkohod-run.1|5|-|$runner $work/hello.bf >/dev/full"
)
statuses "$man_dir/setkohod.1" >"$work/setkohod.1.statuses"
statuses "$man_dir/setkohod-run.1" >"$work/setkohod-run.1.statuses"
for end in "${ends[@]}"; do
  IFS='|' read -r page status message run <<<"$end"
  shown=$(bash -c "$run" 2>&1 </dev/null; echo "status=$?")
  [ "${shown##*status=}" == "$status" ] && ok || bad "$run: status ${shown##*status=}, not $status"
  if [ "$message" != - ]; then
    grep -qF -- "$message" <<<"$shown" && ok || bad "$run does not say \"$message\": $shown"
  fi
  text=$(awk -F '\t' -v s="$status" '$1 == s { print $2 }' "$work/$page.statuses")
  [ -n "$text" ] && ok || bad "$page: no exit status $status (for $run)"
  if [ "$message" != - ]; then
    grep -qF -- "$message" <<<"$text" && ok || bad "$page: status $status does not give \"$message\": $text"
  fi
done

echo "man pages: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
