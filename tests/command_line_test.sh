#!/usr/bin/env bash
# The command lines of setkohod and setkohod-run as a table: arguments and stdin
# against the exit status, the exact stdout and a piece of stderr.
set -u
editor=$(realpath "$1")
runner=$(realpath "$2")
programs=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
pass=0
fail=0

# check NAME STATUS STDOUT STDERR-PIECE STDIN-FILE COMMAND...; an empty STDERR-PIECE
# means stderr must be empty.
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4 input=$5
  shift 5
  local out err status
  out=$(timeout 20 "$@" <"$input" 2>"$work/err"; echo "status=$?")
  status=${out##*status=}
  out=$(printf '%s' "${out%status=*}")  # without its last line end, as $(...) gives
  err=$(cat "$work/err")
  local problem=""
  [ "$status" == "$want_status" ] || problem+=" status $status, not $want_status;"
  [ "$out" == "$want_out" ] || problem+=" stdout '$out', not '$want_out';"
  if [ -z "$want_err" ]; then
    [ -z "$err" ] || problem+=" stderr not empty;"
  else
    grep -qF -- "$want_err" <<<"$err" || problem+=" stderr lacks '$want_err';"
  fi
  if [ -z "$problem" ]; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL $name:$problem"
    sed 's/^/  | /' <<<"$err" | head -5
  fi
}

# Program texts, as ordinary UTF-8 text files.
printf '"ko",,@\n' >ok.txt
printf 'v\r\n>"ko",,@\r\n' >crlf.txt
printf 'v\n>"ko",,@\n' >lf.txt
printf '"тевирП",,,,,,@\n' >cyrillic.txt
printf '"€",@\n' >euro.txt
printf '"\xff",@\n' >broken.txt
printf '%081d\n' 0 >wide.txt
printf '%79s@\n' '' >wide80.txt
for i in $(seq 26); do echo '@'; done >tall.txt
{ echo '@'; for i in $(seq 24); do echo; done; echo; echo; } >tall_blank.txt
printf '>"ko",,@' >lf_program.bf  # no line end at all: a program file as it is
printf '>"ko",,@\n' >lf_hint.bf
cp "$programs/hello.bf" ./-x.bf
printf '&.@' >number.txt
printf '~.~.~.~.@' >chars.txt
printf '>:.1+\n' >endless.txt
printf '12+.@' >sum.txt
printf 'v\x1a\n>"ko",,@\n' >ctrl_z.txt  # the text ends at the Ctrl-Z: "v" alone, for ever
printf '"ko",,@\r\n\x1a' >ctrl_z_dos.txt
{ printf '"ko",,@\n\x1a'; head -c 2000000 /dev/zero; } >ctrl_z_big.txt  # nothing after it is read
printf '%0126d7\n5\n' 0 | tr 0 ' ' >long_line.in
printf '\xffA\xd0\n\xd0\x91' >utf8.in
: >empty.in

E=$editor R=$runner H=$programs/hello.bf N=/dev/null
check "editor --help" 0 "$($E --help)" "" $N $E --help
[[ "$($E --help)" == Использование:\ setkohod* ]] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL editor --help text"; }
check "editor --version" 0 "setkohod 1.0.1" "" $N $E --version
check "editor unknown option" 1 "" "setkohod: неизвестный ключ --bogus" $N $E --bogus
check "editor usage line" 1 "" "Использование: setkohod [--debug] [--text] [--colours=terminal] [ФАЙЛ]" $N $E -z
check "editor missing file" 2 "" "setkohod: не удалось прочитать missing.bf: нет такого файла" $N $E missing.bf
check "editor a folder" 2 "" "не удалось прочитать .: это папка" $N $E --text .
check "editor two files" 1 "" "нужен ровно один файл" $N $E a b
check "editor stdin" 1 "" "программу из stdin читает только setkohod-run" $N $E -
check "editor --text alone" 1 "" "--text ждёт файл" $N $E --text
# A reason in Russian, never a bare errno.
check "editor read error" 2 "" "не удалось прочитать /proc/self/mem: сбой ввода-вывода" $N $E /proc/self/mem
check "runner read error" 2 "" "не удалось прочитать /proc/self/mem: сбой ввода-вывода" $N $R --text /proc/self/mem
check "runner stdin closed" 2 "" "не удалось прочитать stdin: поток закрыт" $N sh -c "exec '$R' - <&-"
check "editor --text outside 866" 2 "" "строка 1, столбец 2: символа «€» (U+20AC) нет в кодовой странице 866" $N $E --text euro.txt
check "editor --text 81" 2 "" "строка 1 длиннее 80 символов" $N $E --text wide.txt
check "editor --text 26 lines" 2 "" "в тексте больше 25 строк (строка 26 не пуста)" $N $E --text tall.txt
# A pipe without a writer or a terminal must not hold the start: --text reads by the
# load dialog's rules too (within the 20 s the table allows each line).
mkfifo lonely.fifo
check "editor --text pipe without writer" 2 "" "не удалось прочитать lonely.fifo: файл не готов" $N $E --text lonely.fifo
check "runner --text pipe without writer" 2 "" "не удалось прочитать lonely.fifo: файл не готов" $N $R --text lonely.fifo

check "runner --help" 0 "$($R --help)" "" $N $R --help
[[ "$($R --help)" == *--trace-file* ]] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL runner --help text"; }
check "runner --version" 0 "setkohod-run 1.0.1" "" $N $R --version
check "runner unknown option" 1 "" "setkohod-run: неизвестный ключ --bogus" $N $R --bogus $H
check "runner usage line" 1 "" "Использование: setkohod-run [КЛЮЧИ] ФАЙЛ" $N $R --bogus $H
check "runner no file" 1 "" "не указан файл программы" $N $R
check "runner two files" 1 "" "нужен ровно один файл" $N $R $H $H
check "runner missing file" 2 "" "setkohod-run: не удалось прочитать missing.bf: нет такого файла" $N $R missing.bf
check "runner program file" 0 "Hello World!" "" $N $R $H
check "runner stdin" 0 "Hello World!" "" $H $R -
check "runner stdin text" 0 "ok" "" lf.txt $R --text -
check "runner -- ends options" 0 "Hello World!" "" $N $R -- -x.bf
check "runner option-like file" 1 "" "неизвестный ключ -x.bf" $N $R -x.bf
check "runner --text CR LF" 0 "ok" "" $N $R --text crlf.txt
check "runner --text LF" 0 "ok" "" $N $R --text lf.txt
check "runner --text one line" 0 "ok" "" $N $R --text ok.txt
check "runner --text Cyrillic" 0 "Привет" "" $N $R --text cyrillic.txt
check "runner --text outside 866" 2 "" "строка 1, столбец 2: символа «€» (U+20AC) нет в кодовой странице 866" $N $R --text euro.txt
check "runner --text broken UTF-8" 2 "" "строка 1, столбец 2: байты не в кодировке UTF-8" $N $R --text broken.txt
check "runner --text 81" 2 "" "строка 1 длиннее 80 символов" $N $R --text wide.txt
check "runner --text 80" 0 "" "" $N $R --text wide80.txt
check "runner --text 26 lines" 2 "" "в тексте больше 25 строк (строка 26 не пуста)" $N $R --text tall.txt
check "runner --text blank lines after 25" 0 "" "" $N $R --text tall_blank.txt
check "runner --text Ctrl-Z ends the text" 4 "" "достигнут предел шагов (1000)" $N $R --max-steps 1000 --text ctrl_z.txt
check "runner --text DOS text file" 0 "ok" "" $N $R --text ctrl_z_dos.txt
check "runner --text Ctrl-Z, then 2 MB" 0 "ok" "" $N $R --text ctrl_z_big.txt
check "runner --text Ctrl-Z on stdin" 0 "ok" "" ctrl_z_big.txt $R --text -
check "runner LF hint" 0 "ok" "lf_hint.bf: в файле строки кончаются на LF, а CR нет ни одного: если это обычный текст, нужен ключ --text" $N $R lf_hint.bf
check "runner no hint without LF" 0 "ok" "" $N $R lf_program.bf
check "runner LF hint on stdin" 0 "ok" "stdin: в файле строки кончаются на LF" lf_hint.bf $R -

# --max-steps: a plain decimal number that fits 64 bits, nothing else.
for bad in "" "-1" "+5" " 5" "5 " "5x" "0x10" "18446744073709551616" "99999999999999999999"; do
  check "--max-steps '$bad'" 1 "" "--max-steps ждёт целое число шагов" $N $R --max-steps "$bad" $H
done
check "--max-steps missing" 1 "" "--max-steps ждёт число шагов" $N $R $H --max-steps
check "--max-steps largest" 0 "Hello World!" "" $N $R --max-steps 18446744073709551615 $H
check "--max-steps=N" 4 "" "достигнут предел шагов (3)" $N $R --max-steps=003 $H
check "--max-steps 0" 4 "" "достигнут предел шагов (0)" $N $R --max-steps 0 $H

# Input: "&" takes at most 126 bytes of a line; "~" skips an invalid UTF-8 byte alone.
check "& long line" 0 " 5" "" long_line.in $R --text number.txt
# A word longer than 32 bytes is read from its first 32: 32 zeros, then the 7 left out.
printf '%033d\n' 7 >long_word.in
check "& long word" 0 " 0" "" long_word.in $R --text number.txt
check "~ invalid bytes" 3 " 65 13 129" "ввод кончился" utf8.in $R --text chars.txt
check "~ raw" 0 " 255 65 208 13" "" utf8.in $R --raw --text chars.txt

# Output that cannot be written: status 5 at once, even for a program that never ends.
check "stdout full" 5 "" "не удалось записать вывод: нет места на диске" $N sh -c "exec '$R' '$H' >/dev/full"
check "stdout full, endless" 5 "" "не удалось записать вывод: нет места на диске" $N sh -c "exec '$R' --text endless.txt >/dev/full"
check "stdout closed" 5 "" "не удалось записать вывод: поток закрыт" $N sh -c "exec '$R' '$H' >&-"
check "help to full" 5 "" "не удалось записать вывод" $N sh -c "exec '$R' --help >/dev/full"
check "trace to full" 5 "" "не удалось записать трассу: нет места на диске" $N $R --trace-file /dev/full $H

# "&" on an endless line runs in bounded memory.
"$R" --text number.txt </dev/zero &
pid=$!
for _ in $(seq 40); do sleep 0.05; done
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null
if [ -n "$rss" ] && [ "$rss" -lt 65536 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL </dev/zero: resident ${rss} KiB"; fi

# The tracer: the exact lines, on stderr or in a file; the run's result unchanged.
trace=$'1\t1\t1\t1\t100\t0 0 0 0 0 0 0 0\n2\t2\t1\t2\t101\t1 0 0 0 0 0 0 0\n3\t3\t1\t+\t102\t2 1 0 0 0 0 0 0\n4\t4\t1\t.\t101\t3 0 0 0 0 0 0 0\n5\t5\t1\t@\t100\t0 0 0 0 0 0 0 0'
check "--trace" 0 " 3" "$trace" $N $R --trace --text sum.txt
[ "$("$R" --trace --text sum.txt 2>&1 >/dev/null)" == "$trace" ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --trace: lines differ"; }
check "--trace-file" 0 " 3" "" $N $R --trace-file sum.trace --text sum.txt
[ "$(cat sum.trace)" == "$trace" ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --trace-file: lines differ"; }
check "--trace --max-steps" 4 "" "достигнут предел шагов (3)" $N $R --trace-file short.trace --max-steps 3 --text sum.txt
[ "$(cat short.trace)" == "$(head -3 <<<"$trace")" ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --trace --max-steps: lines differ"; }
printf '"\xd0\x96",@' >glyph.txt
[ "$("$R" --trace --text glyph.txt 2>&1 >/dev/null | cut -f4 | tr -d '\n')" == '"Ж",@' ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --trace glyphs"; }
# With --raw too: a cell holding a tab or a line end must not break the line.
printf '"\t",@' >tab.txt
[ "$("$R" --raw --trace --text tab.txt 2>&1 >/dev/null | cut -f4 | tr -d '\n')" == '"○",@' ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --raw --trace glyphs"; }
# Where the trace may go: one place at a time, never over the program file (under any
# name, nor when it comes through stdin), a pipe waited for 3 s at most; an old trace
# file is emptied.
check "--trace with --trace-file" 1 "" "--trace и --trace-file вместе нельзя" $N $R --trace --trace-file both.trace $H
check "--trace-file with --trace" 1 "" "Использование: setkohod-run" $N $R --trace-file=both.trace --trace $H
[ ! -e both.trace ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --trace with --trace-file: a trace was written"; }
cp sum.txt self.txt
ln -s self.txt self_link.txt
ln self.txt self_hard.txt
for target in self.txt ./self_link.txt self_hard.txt "$work/self.txt"; do
  check "trace file $target is the program" 1 "" "файл трассы $target — это сам файл программы" $N $R --trace-file "$target" --text self.txt
done
check "trace file is the program on stdin" 1 "" "это сам файл программы" self.txt $R --text --trace-file self.txt -
cmp -s self.txt sum.txt && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL trace file as the program: the program changed"; }
head -c 100000 /dev/zero >old.trace
check "--trace-file over an old trace" 0 " 3" "" $N $R --trace-file old.trace --text sum.txt
[ "$(cat old.trace)" == "$trace" ] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL --trace-file over an old trace: $(wc -c <old.trace) bytes"; }
mkfifo trace.fifo
check "--trace-file pipe without reader" 2 "" "не удалось открыть файл трассы trace.fifo: файл не готов" $N $R --trace-file trace.fifo --text sum.txt
# A reader that comes a little late, then reads slowly: the trace, far longer than a
# pipe holds, arrives whole.
check "--trace-file pipe, late reader" 4 "" "достигнут предел шагов (20000)" $N sh -c \
  "(sleep 0.5; exec sh -c 'sleep 0.5; exec cat' <trace.fifo >fifo.trace) & exec '$R' --trace-file trace.fifo --max-steps 20000 --text endless.txt >/dev/null"
[ "$(wc -l <fifo.trace)" == 20000 ] && [ "$(tail -1 fifo.trace | cut -f1)" == 20000 ] && pass=$((pass + 1)) ||
  { fail=$((fail + 1)); echo "FAIL --trace-file pipe: $(wc -l <fifo.trace) lines"; }

# Every program gives the same output and status traced as untraced.
for program in "$programs"/*.bf; do
  name=${program%.bf}
  input=/dev/null
  [ -f "$name.in" ] && input="$name.in"
  args=()
  [ -f "$name.args" ] && read -r -a args <"$name.args"
  plain=$("$R" "${args[@]}" "$program" <"$input" 2>/dev/null; echo "status=$?")
  traced=$("$R" --trace-file "$work/t" "${args[@]}" "$program" <"$input" 2>/dev/null; echo "status=$?")
  lines=$(wc -l <"$work/t")
  if [ "$plain" == "$traced" ] && [ "$lines" -gt 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL traced $(basename "$program")"; fi
done

echo "command lines: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
