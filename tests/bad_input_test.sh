#!/bin/bash
# Input no writer would make, tried on purpose: random bytes, NUL bytes,
# one 16 MiB line, header numbers too large for an int, a FIFO as the
# font file. None of it may crash or hang the tool, and whatever it
# writes must assemble.
#
#   bad_input_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as $py

# run NAME MODE FILE: converts, expecting status 0 and no messages but
# warnings.
run() {
	timeout 60 "$bin" "$3" "$2" >"$tmp/$1.asm" 2>"$tmp/$1.err"
	local st=$?
	if [ $st != 0 ] || grep -qv '^[^ ]*: warning: ' "$tmp/$1.err"; then
		echo "$1: status $st"; head -c 300 "$tmp/$1.err"; fail=1; return 1
	fi
}

# assembles NAME: pasmo, z80asm and GNU as accept $tmp/NAME.asm and agree.
assembles() {
	assemble "$1" && cmp -s "$tmp/$1.pasmo.bin" "$tmp/$1.z80asm.bin" &&
		cmp -s "$tmp/$1.pasmo.bin" "$tmp/$1.gas.bin" ||
		{ echo "$1: output does not assemble alike"; fail=1; }
}

# refused NAME MODE FILE [WHY]: status 1, nothing on standard output, and
# the one message that the file is not text, followed by WHY.
refused() {
	timeout 60 "$bin" "$3" "$2" >"$tmp/$1.asm" 2>"$tmp/$1.err"
	local st=$?
	if [ $st != 1 ] || [ -s "$tmp/$1.asm" ] || [ "$(cat "$tmp/$1.err")" != "$3: not an XBM text file${4:-}" ]; then
		echo "$1: not refused (status $st)"; head -c 300 "$tmp/$1.err"; fail=1
	fi
}

# Random bytes, and random text that looks like XBM, in both modes: those
# with a NUL byte in their first 4 KiB are refused, the rest converted.
$py - "$tmp" <<'PY'
import random, sys
rnd = random.Random(4)
words = [b"0x3c, ", b"0x", b",", b"}", b"\n", b"\r\n", b" ", b"\0", b"_width ", b"_height ",
         b"0X", b"ff", b"-", b"+", b"\xff", b"\t", b";", b"999999999999"]
for i in range(12):
    n = rnd.randrange(1, 40000)
    open("%s/random%d" % (sys.argv[1], i), "wb").write(bytes(rnd.randrange(256) for _ in range(n)))
    soup = b"".join(rnd.choice(words) for _ in range(n // 4))
    if i % 2:
        soup = soup.replace(b"\0", b"")[:4096] + soup[4096:]
    open("%s/soup%d" % (sys.argv[1], i), "wb").write(soup)
PY
for f in "$tmp"/random* "$tmp"/soup*; do
	for mode in 32 64; do
		name=$(basename "$f")-$mode
		if head -c 4096 "$f" | tr -d '\000' | cmp -s - <(head -c 4096 "$f"); then
			run "$name" $mode "$f" && assembles "$name"
		else
			refused "$name" $mode "$f"
		fi
	done
done

# Files of other formats, and a NUL within the first 4 KiB of text.
{ printf '\211PNG\r\n\032\n\0\0\0\rIHDR'; head -c 5000 /dev/zero; } >"$tmp/image.png"
refused png 32 "$tmp/image.png" ': it looks like a PNG image (export it as XBM first, see fontdefb(1))'
{ head -c 4095 "$examples/font32.xbm"; printf '\0'; cat "$examples/font32.xbm"; } >"$tmp/late-nul.xbm"
refused late-nul 32 "$tmp/late-nul.xbm"

# NUL bytes past the first 4 KiB: echoed as '?', since some assemblers end
# a line at a NUL; between literals a NUL is text like any other, so it
# ends its line's literals where it starts a piece and is passed over
# after a value.
pad=$(printf '%4096s' '')
{ printf '#define a_width 8%s\0\n#define a_height 4\n\0static char a_bits[] = {\n' "$pad"
  printf '   0x01, 0x02\0, 0x03,\0 0x04,\n\0\n   0x09};\n'; } >"$tmp/nul.xbm"
printf ';#define a_width 8%s?\n;#define a_height 4\n;?static char a_bits[] = {\n\tDEFB\t080h, 040h, 0c0h, 090h\n;\n' "$pad" >"$tmp/nul.want"
if run nul 32 "$tmp/nul.xbm"; then
	assembles nul
	cmp -s "$tmp/nul.want" "$tmp/nul.asm" || { echo "nul: output differs"; fail=1; }
fi

# Header numbers out of range: no undefined behaviour (the sanitizer build
# would stop here), and the data is converted all the same.
printf '#define a_width 99999999999999999999\n#define a_height -99999999999999999999\n{\n0x01,\n' >"$tmp/huge.xbm"
run huge 32 "$tmp/huge.xbm" && assembles huge

# One 16 MiB line of literals after the header: every literal arrives.
{ head -3 "$examples/font32.xbm"; $py -c "import sys; sys.stdout.write('0x81, ' * (16 * 1048576 // 6) + '};\n')"; } >"$tmp/long.xbm"
if run long 32 "$tmp/long.xbm"; then
	want=$((16 * 1048576 / 6))
	got=$(grep -o '081h' "$tmp/long.asm" | wc -l)
	[ "$got" = "$want" ] || { echo "long: $got literals, want $want"; fail=1; }
fi

# A file of one 16 MiB line is echoed three times, from a file and from a
# pipe alike, without keeping the line in memory: its peak resident memory
# is at most a few MiB over the small sample's, measured the same way, so
# holding the line (16 MiB or more) fails here; bench/run holds the tool to
# 1 MiB over. The sanitizers' own memory (FONTDEFB_SANITIZED set) hides
# the tool's, so there only the output is checked.
$py -c "import sys; sys.stdout.write('x' * (16 * 1048576) + '_width 8')" >"$tmp/oneline.xbm"
$py -c "import sys; l = 'x' * (16 * 1048576) + '_width 8'; sys.stdout.write(';' + l + ';' + l + ';' + l + '\n;\n')" >"$tmp/oneline.want"
if [ -z "${FONTDEFB_SANITIZED:-}" ]; then
	gnu_time=$(find_time) || { echo "missing GNU time: run the README's test command"; exit 1; }
	measured=("$gnu_time" -f %M -o "$tmp/peak")
	"${measured[@]}" "$bin" "$examples/font32.xbm" 32 >/dev/null
	small=$(tail -1 "$tmp/peak")
	limit=$((small + 4096))
else
	measured=()
	echo "peak memory not measured under the sanitizers"
fi
# within_limit NAME: the last measured run's peak is within the limit.
within_limit() {
	[ ${#measured[@]} = 0 ] && return
	local peak; peak=$(tail -1 "$tmp/peak")
	[ "$peak" -le "$limit" ] || { echo "$1: peak memory $peak KiB, $small KiB for the sample"; fail=1; }
}
# A file of one line has no data lines, so no font data: status 1.
"${measured[@]}" "$bin" "$tmp/oneline.xbm" 32 >"$tmp/oneline.asm" 2>/dev/null; st=$?
[ $st = 1 ] || { echo "oneline: status $st, expected 1"; fail=1; }
cmp -s "$tmp/oneline.want" "$tmp/oneline.asm" || { echo "oneline: echo differs"; fail=1; }
within_limit oneline
cat "$tmp/oneline.xbm" | "${measured[@]}" "$bin" /dev/stdin 32 >"$tmp/oneline-pipe.asm" 2>/dev/null; st=$?
[ $st = 1 ] || { echo "oneline from a pipe: status $st, expected 1"; fail=1; }
cmp -s "$tmp/oneline.want" "$tmp/oneline-pipe.asm" || { echo "oneline from a pipe: echo differs"; fail=1; }
within_limit "oneline from a pipe"

# A FIFO as the font file reads like the file itself.
mkfifo "$tmp/fifo"
for mode in 32 64; do
	(cat "$examples/font$mode.xbm" >"$tmp/fifo" &)
	run fifo$mode $mode "$tmp/fifo"
	"$bin" "$examples/font$mode.xbm" $mode | cmp -s - "$tmp/fifo$mode.asm" ||
		{ echo "fifo$mode: differs from the file's conversion"; fail=1; }
done

# Into a pipe (which the tool may enlarge) the output is the same.
"$bin" "$examples/font32.xbm" 32 | cat >"$tmp/piped.asm"
"$bin" "$examples/font32.xbm" 32 >"$tmp/file.asm"
cmp -s "$tmp/piped.asm" "$tmp/file.asm" || { echo "piped output differs"; fail=1; }

[ $fail = 0 ] && echo "bad input handled"
exit $fail
