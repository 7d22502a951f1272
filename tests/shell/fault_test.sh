#!/bin/bash
# Failing reads, writes and closes on the real binary: made to fail by the
# fault_inject library (see fault_inject.cpp), and failing for real at a
# file size limit and on /dev/full. Standard output, standard error and
# the exit status are checked apart.
#
#   fault_test.sh BINARY FAULT_LIBRARY EXAMPLES_DIR
#
# In a sanitizer build the runtime wants to be the first library loaded;
# the preloaded one goes before it, which is harmless here (it has no
# sanitizer code of its own), so that check is turned off.
set -u
bin=$1 lib=$2 examples=$3
. "$(dirname "$0")/lib.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# A sanitizer runtime in the library would be a second one in the tool.
readelf -dW --syms "$lib" | grep -Eq 'lib[a-z]*san\.so|__(asan|ubsan|sanitizer)_' &&
	fail "$lib: built with a sanitizer"

# inject NAME INPUT VAR=VALUE...: converts $tmp/INPUT.xbm in mode 32 as
# run NAME, with the library loaded and set by the VARs; the writes to
# standard output are logged in $tmp/NAME.log.
inject() {
	local name=$1 input=$2
	shift 2
	capture "$name" timeout 30 env LD_PRELOAD="$lib" FAULT_LOG="$tmp/$name.log" "$@" \
		"$bin" "$tmp/$input.xbm" 32
}

# writes NAME: how many writes to standard output the run NAME made.
writes() {
	[ -e "$tmp/$1.log" ] || { echo 0; return; }
	wc -l <"$tmp/$1.log"
}

# The inputs: a real font, read in one block and written in one write; and
# a font of 1 MiB, read in blocks of 128 KiB and written in many writes.
cp "$examples/font32.xbm" "$tmp/small.xbm"
make_big_font 20000 >"$tmp/big.xbm"

# expect_run STATUS OUTPUT [MESSAGE]: the last run ended with STATUS and
# wrote MESSAGE, one line, to standard error (nothing, if there is none).
# OUTPUT is "same:FILE" (the contents of $tmp/FILE on standard output),
# "prefix:FILE" (a part of them from their start, neither empty nor all),
# "empty", or "-" (not looked at).
expect_run() {
	expect_status "$1"
	case $2 in
	same:*) expect_stdout "$tmp/${2#*:}" ;;
	prefix:*) expect_stdout_prefix "$tmp/${2#*:}" ;;
	empty) expect_stdout /dev/null ;;
	esac
	if [ -n "${3:-}" ]; then expect_messages "$3"; else expect_messages; fi
}

# Undisturbed runs, without the library and with it, but setting no fault:
# the same output, which the runs below are held to; the second also
# counts the writes.
declare -A base_writes
for input in small big; do
	capture "$input" "$bin" "$tmp/$input.xbm" 32
	expect_run 0 -
	cp "$tmp/$input.out" "$tmp/$input.ref"
	inject "$input-quiet" $input
	expect_run 0 "same:$input.ref"
	base_writes[$input]=$(writes "$input-quiet")
done
[ "${base_writes[big]}" -gt 4 ] || fail "big: ${base_writes[big]} writes, expected more than 4"
# Each write but the last is a whole block of 128 KiB, or a little more.
awk -v n="${base_writes[big]}" 'NR < n && $2 < 131072 { bad = 1 } END { exit bad }' "$tmp/big-quiet.log" ||
	fail "big: a write but the last is shorter than a block: $(cut -d' ' -f2 "$tmp/big-quiet.log" | tr '\n' ' ')"

# Faults from the library. WRITES is how many writes standard output must
# see, +N to say N more than undisturbed, "-" not to count; in a setting,
# TMP stands for $tmp, and in a message INPUT for the input's path. A
# write that returns 0 and sets no errno (FAULT_WRITE_SHORT=0) is a
# failure: tried again it would take nothing for ever, and taken as the
# end it would pass a cut source as whole.
while IFS='|' read -r name input faults want output count msg; do
	case $name in '' | '#'*) continue ;; esac
	read -r name input want output count <<<"$name $input $want $output $count"
	inject "$name" "$input" ${faults//TMP/$tmp}
	expect_run "$want" "$output" "${msg//INPUT/$tmp/$input.xbm}"
	[ "$count" = - ] && continue
	[ "${count#+}" != "$count" ] && count=$((base_writes[$input] + ${count#+}))
	got=$(writes "$name")
	[ "$got" = "$count" ] || fail "$name: $got writes to standard output, expected $count"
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
write-zero        |big  |FAULT_WRITE=2 FAULT_WRITE_SHORT=0         |1     |prefix:big.ref|2     |standard output: Input/output error
out-path          |small|FAULT_OUT_PATH=TMP/out-path. FAULT_WRITE=1|1     |empty         |1     |standard output: No space left on device
out-path-other    |small|FAULT_OUT_PATH=TMP/elsewhere FAULT_WRITE=1|0     |same:small.ref|0     |
out-fd-other      |small|FAULT_OUT_FD=3 FAULT_WRITE=1              |0     |same:small.ref|0     |
EOF

# The write faults again with standard output a pipe: the same ends, and
# the same writes as into a file.
while IFS='|' read -r name input faults want output count msg; do
	case $name in '' | '#'*) continue ;; esac
	read -r name input want output count <<<"$name $input $want $output $count"
	capture "$name" timeout 30 bash -c 'set -o pipefail; "$@" | cat' sh \
		env LD_PRELOAD="$lib" FAULT_LOG="$tmp/$name.log" $faults "$bin" "$tmp/$input.xbm" 32
	expect_run "$want" "$output" "$msg"
	[ "${count#+}" != "$count" ] && count=$((base_writes[$input] + ${count#+}))
	got=$(writes "$name")
	[ "$got" = "$count" ] || fail "$name: $got writes to standard output, expected $count"
done <<'EOF'
# name                   |input|settings                              |status|output        |writes|message
piped-write-eintr        |big  |FAULT_WRITE=2 FAULT_WRITE_ERRNO=EINTR |0     |same:big.ref  |+1    |
piped-write-enospc-later |big  |FAULT_WRITE=2 FAULT_WRITE_ERRNO=ENOSPC|1     |prefix:big.ref|2     |standard output: No space left on device
piped-write-eio-late     |big  |FAULT_WRITE=6 FAULT_WRITE_ERRNO=EIO   |1     |prefix:big.ref|6     |standard output: Input/output error
piped-write-short-later  |big  |FAULT_WRITE=3 FAULT_WRITE_SHORT=1     |0     |same:big.ref  |+1    |
piped-write-zero         |big  |FAULT_WRITE=2 FAULT_WRITE_SHORT=0     |1     |prefix:big.ref|2     |standard output: Input/output error
EOF

# A real short write: at a file size limit of 64 KiB, with SIGXFSZ ignored,
# the first write, which is larger, stops at the limit and the next fails
# with EFBIG.
run_limited_to_64k() {
	(ulimit -f 64; trap '' XFSZ; exec "$bin" "$@")
}
capture fsize run_limited_to_64k "$tmp/big.xbm" 32
expect_run 1 prefix:big.ref "standard output: File too large"
size=$(stat -c %s "$tmp/fsize.out")
[ "$size" = 65536 ] || fail "fsize: $size bytes written, expected 65536"

# Endless input into output that fails: the tool stops at the first
# failed write, rather than reading on for ever.
run_into_full() {
	"$@" >/dev/full
}
capture endless run_into_full timeout 30 "$bin" /dev/stdin 32 < <(printf 'a_width 8\na_height 8\n{\n'; yes '0x01,')
expect_run 1 - "standard output: No space left on device"

# A font file read in place, by offset: a BDF of 4000 characters, most of
# it past the first bytes read. Cut while it is read (the fault library
# truncates it at the offset of a read by offset), or failing such a read,
# the run fails with the reason and writes nothing; read whole without a
# fault, it converts as from a pipe.
make_bdf() {
	awk 'BEGIN {
		printf "STARTFONT 2.1\nFONT cells\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -1\n"
		printf "STARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 4000\n"
		for (c = 32; c < 4032; c++) {
			printf "STARTCHAR c%d\nENCODING %d\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n", c, c
			for (y = 0; y < 8; y++)
				printf "%02X\n", (c * 7 + y * 13) % 256
			printf "ENDCHAR\n"
		}
		printf "ENDFONT\n"
	}'
}
make_bdf >"$tmp/cells.bdf"
# A build without FreeType reads no BDF: nothing to read in place.
if "$bin" - 32 <"$tmp/cells.bdf" 2>&1 >/dev/null | grep -q 'built without FreeType'; then
	rm "$tmp/cells.bdf"
else
	# From a pipe the header names the image "font", from the file after it.
	cat "$tmp/cells.bdf" | "$bin" - 32 2>/dev/null | sed '1,3s/ font_/ bdf_in_place_/' >"$tmp/bdf.ref"
	[ -s "$tmp/bdf.ref" ] || fail "bdf: nothing converted from a pipe"
fi
[ -e "$tmp/cells.bdf" ] && while IFS='|' read -r name faults want output msg; do
	case $name in '' | '#'*) continue ;; esac
	read -r name faults want output <<<"$name $faults $want $output"
	cp "$tmp/cells.bdf" "$tmp/$name.bdf"
	capture "$name" timeout 30 env LD_PRELOAD="$lib" $faults "$bin" "$tmp/$name.bdf" 32
	expect_run "$want" "$output" "${msg:+$tmp/$name.bdf: $msg}"
done <<'EOF'
# name         |settings            |status|output      |message
bdf-in-place   |FAULT_PREAD_ERRNO=EIO|0    |same:bdf.ref|
bdf-cut-first  |FAULT_PREAD_CUT=1   |1     |empty       |the file was cut short while it was read
bdf-cut-later  |FAULT_PREAD_CUT=4   |1     |empty       |the file was cut short while it was read
bdf-pread-eio  |FAULT_PREAD=2       |1     |empty       |Input/output error
EOF

finish "faults handled"
