#!/usr/bin/env bash
# Runs every tests/programs/NAME.bf through the headless runner and compares its
# output with NAME.expected (input from NAME.in, exit status from NAME.status).
set -u
runner=$1
dir=$2
pass=0
fail=0
for program in "$dir"/*.bf; do
  name=${program%.bf}
  input=/dev/null
  [ -f "$name.in" ] && input="$name.in"
  want_status=0
  [ -f "$name.status" ] && want_status=$(cat "$name.status")
  args=()
  [ -f "$name.args" ] && read -r -a args < "$name.args"
  actual=$("$runner" "${args[@]}" "$program" < "$input" 2>/dev/null; echo "status=$?")
  expected=$(cat "$name.expected"; echo "status=$want_status")
  if [ "$actual" == "$expected" ]; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL $(basename "$program")"
    diff <(echo "$expected") <(echo "$actual") | head -20
  fi
done
echo "programs: $pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
