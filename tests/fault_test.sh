#!/bin/bash
# Failing reads, writes and closes on the real binary: made to fail by the
# fault_inject library (see fault_inject.cpp), and failing for real at a
# file size limit and on /dev/full; then short files from a pipe, whose
# long header lines go through a temporary file. Standard output, standard
# error and the exit status are checked apart.
#
#   fault_test.sh BINARY FAULT_LIBRARY EXAMPLES_DIR
#
# In a sanitizer build the runtime wants to be the first library loaded;
# the preloaded one goes before it, which is harmless here (it has no
# sanitizer code of its own), so that check is turned off.
set -u
bin=$1 lib=$2 examples=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# A sanitizer runtime in the library would be a second one in the tool.
if readelf -dW --syms "$lib" | grep -Eq 'lib[a-z]*san\.so|__(asan|ubsan|sanitizer)_'; then
	echo "$lib: built with a sanitizer"
	fail=1
fi

# check NAME STATUS WANT_STATUS OUTPUT MESSAGE: the run NAME, which left its
# standard output in $tmp/NAME.out and its messages in $tmp/NAME.err, ended
# with WANT_STATUS. OUTPUT is "same:FILE" (the contents of $tmp/FILE),
# "prefix:FILE" (a part of them from their start, neither empty nor all),
# "empty", or "-" (not looked at). MESSAGE is the one line expected on
# standard error; if it is empty, nothing may be written there.
check() {
	local name=$1 got=$2 want=$3 output=$4 msg=$5
	local out=$tmp/$name.out ref=$tmp/${output#*:}
	if [ "$got" != "$want" ]; then
		echo "$name: exit status $got, expected $want"
		fail=1
	fi
	case $output in
	same:*)
		cmp -s "$ref" "$out" || { echo "$name: standard output differs from ${ref##*/}:"; cmp "$ref" "$out" 2>&1; fail=1; } ;;
	prefix:*)
		local size full
		size=$(stat -c %s "$out") full=$(stat -c %s "$ref")
		[ "$size" -gt 0 ] && [ "$size" -lt "$full" ] && cmp -s -n "$size" "$ref" "$out" ||
			{ echo "$name: standard output ($size of $full bytes) is not the start of ${ref##*/}"; fail=1; } ;;
	empty)
		[ -s "$out" ] && { echo "$name: standard output is not empty"; fail=1; } ;;
	esac
	if [ -n "$msg" ]; then
		printf '%s\n' "$msg" | cmp -s - "$tmp/$name.err" ||
			{ echo "$name: standard error is not \"$msg\":"; head -c 300 "$tmp/$name.err"; fail=1; }
	elif [ -s "$tmp/$name.err" ]; then
		echo "$name: unexpected messages:"; head -c 300 "$tmp/$name.err"; fail=1
	fi
}

# inject NAME INPUT VAR=VALUE...: converts $tmp/INPUT.xbm in mode 32 into
# $tmp/NAME.out with the library loaded and set by the VARs; the writes to
# standard output are logged in $tmp/NAME.log. Sets $status.
inject() {
	local name=$1 input=$2
	shift 2
	timeout 30 env LD_PRELOAD="$lib" FAULT_LOG="$tmp/$name.log" "$@" \
		"$bin" "$tmp/$input.xbm" 32 >"$tmp/$name.out" 2>"$tmp/$name.err"
	status=$?
}

# writes NAME: how many writes to standard output the run NAME made.
writes() {
	[ -e "$tmp/$1.log" ] || { echo 0; return; }
	wc -l <"$tmp/$1.log"
}

# The inputs: a real font, read in one block and written in one write; and
# a font of 1 MiB, read in blocks of 128 KiB and written in many writes.
cp "$examples/font32.xbm" "$tmp/small.xbm"
awk 'BEGIN {
	print "#define big_width 8\n#define big_height 160000\nstatic unsigned char big_bits[] = {"
	for (i = 0; i < 20000; i++) {
		line = "  "
		for (j = 0; j < 8; j++)
			line = line sprintf(" 0x%02x,", (i * 8 + j) * 37 % 256)
		print line
	}
	print "};"
}' >"$tmp/big.xbm"

# Undisturbed runs, without the library and with it, but setting no fault:
# the same output, which the runs below are held to; the second also
# counts the writes.
declare -A base_writes
for input in small big; do
	"$bin" "$tmp/$input.xbm" 32 >"$tmp/$input.ref" 2>"$tmp/$input.err"
	check "$input" $? 0 - ""
	inject "$input-quiet" $input
	check "$input-quiet" $status 0 "same:$input.ref" ""
	base_writes[$input]=$(writes "$input-quiet")
done
[ "${base_writes[big]}" -gt 4 ] || { echo "big: ${base_writes[big]} writes, expected more than 4"; fail=1; }

# Faults from the library. WRITES is how many writes standard output must
# see, +N to say N more than undisturbed, "-" not to count; in a setting,
# TMP stands for $tmp, and in a message INPUT for the input's path.
while IFS='|' read -r name input faults want output count msg; do
	case $name in '' | '#'*) continue ;; esac
	read -r name input want output count <<<"$name $input $want $output $count"
	inject "$name" "$input" ${faults//TMP/$tmp}
	check "$name" $status "$want" "$output" "${msg//INPUT/$tmp/$input.xbm}"
	[ "$count" = - ] && continue
	[ "${count#+}" != "$count" ] && count=$((base_writes[$input] + ${count#+}))
	got=$(writes "$name")
	[ "$got" = "$count" ] || { echo "$name: $got writes to standard output, expected $count"; fail=1; }
done <<'EOF'
# name            |input|settings                                  |status|output        |writes|message
close-eio         |small|FAULT_CLOSE_ERRNO=EIO                     |1     |same:small.ref|+0    |standard output: Input/output error
close-eintr       |small|FAULT_CLOSE_ERRNO=EINTR                   |0     |same:small.ref|+0    |
read-eintr        |big  |FAULT_READ=1 FAULT_READ_ERRNO=EINTR       |0     |same:big.ref  |+0    |
read-eintr-later  |big  |FAULT_READ=3 FAULT_READ_ERRNO=EINTR       |0     |same:big.ref  |+0    |
write-eintr       |big  |FAULT_WRITE=1 FAULT_WRITE_ERRNO=EINTR     |0     |same:big.ref  |+1    |
write-eintr-last  |small|FAULT_WRITE=1 FAULT_WRITE_ERRNO=EINTR     |0     |same:small.ref|+1    |
read-eio          |small|FAULT_READ=1 FAULT_READ_ERRNO=EIO         |1     |empty         |0     |INPUT: Input/output error
read-eio-later    |big  |FAULT_READ=2 FAULT_READ_ERRNO=EIO         |1     |prefix:big.ref|-     |INPUT: Input/output error
write-enospc      |big  |FAULT_WRITE=1 FAULT_WRITE_ERRNO=ENOSPC    |1     |empty         |1     |standard output: No space left on device
write-enospc-later|big  |FAULT_WRITE=2 FAULT_WRITE_ERRNO=ENOSPC    |1     |prefix:big.ref|2     |standard output: No space left on device
write-eio-last    |small|FAULT_WRITE=1 FAULT_WRITE_ERRNO=5         |1     |empty         |1     |standard output: Input/output error
write-short       |small|FAULT_WRITE=1 FAULT_WRITE_SHORT=100       |0     |same:small.ref|+1    |
write-short-later |big  |FAULT_WRITE=3 FAULT_WRITE_SHORT=1         |0     |same:big.ref  |+1    |
out-path          |small|FAULT_OUT_PATH=TMP/out-path. FAULT_WRITE=1|1     |empty         |1     |standard output: No space left on device
out-path-other    |small|FAULT_OUT_PATH=TMP/elsewhere FAULT_WRITE=1|0     |same:small.ref|0     |
out-fd-other      |small|FAULT_OUT_FD=3 FAULT_WRITE=1              |0     |same:small.ref|0     |
EOF

# A real short write: at a file size limit of 64 KiB, with SIGXFSZ ignored,
# the first write, which is larger, stops at the limit and the next fails
# with EFBIG.
(ulimit -f 64; trap '' XFSZ; exec "$bin" "$tmp/big.xbm" 32 >"$tmp/fsize.out" 2>"$tmp/fsize.err")
check fsize $? 1 prefix:big.ref "standard output: File too large"
size=$(stat -c %s "$tmp/fsize.out")
[ "$size" = 65536 ] || { echo "fsize: $size bytes written, expected 65536"; fail=1; }

# Endless input into output that fails: the tool stops at the first
# failed write, rather than reading on for ever.
{ printf 'a_width 8\na_height 8\n{\n'; yes '0x01,'; } |
	timeout 30 "$bin" /dev/stdin 32 >/dev/full 2>"$tmp/endless.err"
check endless $? 1 - "standard output: No space left on device"

# Files of fewer than three lines: each header line is echoed as a
# comment, the last line read again for each one missing, then the
# closing line. Lines longer than the 4 KiB the reader keeps in memory
# are kept in a temporary file, from a file and a pipe alike.
#
# short_file NAME LINE...: writes $tmp/NAME.xbm from the lines (each with
# its line end, if it has one) and $tmp/NAME.want, what it converts to.
short_file() {
	local name=$1 last= i
	shift
	printf '%s' "$@" >"$tmp/$name.xbm"
	{
		for i in 1 2 3; do
			[ $# -gt 0 ] && { last=$1; shift; }
			printf ';%s' "$last"
		done
		printf '\n;\n'
	} >"$tmp/$name.want"
}
# 5000 bytes of numbers after each key, so that a byte out of place shows;
# a height of 0 announces no bytes, so the empty data is no surprise.
long1="#define a_width 8 $(seq 1 2000 | tr -d '\n' | head -c 5000)"
long2="#define a_height 0 $(seq -s ' ' 9999 -1 1 | head -c 5000)"
short_file two-long "$long1"$'\n' "$long2"$'\n'
short_file long-first "$long1"$'\n' $'#define a_height 0\n'
short_file long-second $'#define a_width 8\n' "$long2"$'\n'
short_file one-long "#define a_width 8 a_height 0 ${long1#* 8 }"
# They hold no data lines, so they end in "no font data", status 1.
for name in two-long long-first long-second one-long; do
	"$bin" "$tmp/$name.xbm" 32 >"$tmp/$name-file.out" 2>"$tmp/$name-file.err"
	check "$name-file" $? 1 "same:$name.want" "$tmp/$name.xbm: no font data: no literal such as 0x3c after the header"
	cat "$tmp/$name.xbm" | "$bin" /dev/stdin 32 >"$tmp/$name-pipe.out" 2>"$tmp/$name-pipe.err"
	check "$name-pipe" $? 1 "same:$name.want" "/dev/stdin: no font data: no literal such as 0x3c after the header"
done

[ $fail = 0 ] && echo "faults handled"
exit $fail
