#!/bin/bash
# Assembles fontdefb's output with pasmo, z80asm and GNU as for Z80 and
# checks that each produces exactly the bytes of the font's drawing.
#
#   assemble_test.sh BINARY EXAMPLES_DIR
#
# The sample fonts are converted as they are and damaged in the ways real
# files differ: a short last group, hot-spot lines, a wrong width, the
# brace on its own line, everything on one line, CRLF line ends.
set -u
bin=$1 examples=$2
py=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for tool in pasmo z80asm z80-unknown-coff-as z80-unknown-coff-objcopy $py; do
	command -v "$tool" >/dev/null || { echo "missing $tool: run the README's test command"; exit 1; }
done

fail=0

# assemble NAME: $tmp/NAME.asm through each assembler into $tmp/NAME.ASSEMBLER.bin
assemble() {
	local f=$tmp/$1
	pasmo "$f.asm" "$f.pasmo.bin" >"$f.log" 2>&1 || { echo "$1: pasmo failed"; cat "$f.log"; return 1; }
	z80asm -o "$f.z80asm.bin" "$f.asm" >"$f.log" 2>&1 || { echo "$1: z80asm failed"; cat "$f.log"; return 1; }
	z80-unknown-coff-as -o "$f.o" "$f.asm" >"$f.log" 2>&1 &&
		z80-unknown-coff-objcopy -O binary "$f.o" "$f.gas.bin" ||
		{ echo "$1: GNU as failed"; cat "$f.log"; return 1; }
}

# check NAME MODE EXPECTED_BYTES < XBM
check() {
	local name=$1 mode=$2 want=$3
	cat >"$tmp/$name.xbm"
	if ! "$bin" "$tmp/$name.xbm" "$mode" >"$tmp/$name.asm" 2>"$tmp/$name.err"; then
		echo "$name: fontdefb failed"; cat "$tmp/$name.err"; fail=1; return
	fi
	[ -s "$tmp/$name.err" ] && { echo "$name: unexpected messages"; cat "$tmp/$name.err"; fail=1; }
	assemble "$name" || { fail=1; return; }
	for a in pasmo z80asm gas; do
		if ! cmp -s "$want" "$tmp/$name.$a.bin"; then
			echo "$name: $a's bytes differ from the drawing ($(stat -c %s "$tmp/$name.$a.bin") bytes, want $(stat -c %s "$want"))"
			cmp "$want" "$tmp/$name.$a.bin" | head -3
			fail=1
		fi
	done
}

for font in 32:font8x8 64:font4x6; do
	mode=${font%%:*} drawing=$examples/${font#*:}.txt
	xbm=$examples/font$mode.xbm
	want=$tmp/font$mode.bytes
	$py "$examples/drawing.py" bytes "$drawing" >"$want"
	# The committed sample must be the drawing's image.
	$py "$examples/drawing.py" xbm "$drawing" font$mode | cmp -s - "$xbm" ||
		{ echo "$xbm is not the image of $drawing"; fail=1; }

	check sample$mode $mode "$want" <"$xbm"
	check hotspot$mode $mode "$want" < <(sed '2a #define font_x_hot 0\n#define font_y_hot 0\n' "$xbm")
	check width6-$mode $mode "$want" < <(sed '1s/width 8/width 6/' "$xbm")
	check noheight$mode $mode "$want" < <(sed '2s/_height/_h/' "$xbm")
	check own-brace$mode $mode "$want" < <(sed 's/};$/\n};/' "$xbm")
	check one-line$mode $mode "$want" < <(head -3 "$xbm"; tail -n +4 "$xbm" | tr -d '\n'; echo)
	check crlf$mode $mode "$want" < <(sed 's/$/\r/' "$xbm")
	head -c -3 "$want" >"$tmp/short$mode.bytes"
	check short-group$mode $mode "$tmp/short$mode.bytes" < <(sed '$s/, 0x..}/}/;$s/, 0x..}/}/;$s/, 0x..}/}/' "$xbm")
done

[ $fail = 0 ] && echo "all assembled bytes match the drawings"
exit $fail
