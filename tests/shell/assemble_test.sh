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
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as z80-unknown-coff-objcopy $py

for font in 32:font8x8 64:font4x6; do
	mode=${font%%:*} drawing=$examples/${font#*:}.txt
	xbm=$examples/font$mode.xbm
	want=$tmp/font$mode.bytes
	$py "$examples/drawing.py" bytes "$drawing" >"$want"
	# The committed sample must be the drawing's image.
	$py "$examples/drawing.py" xbm "$drawing" font$mode | cmp -s - "$xbm" ||
		fail "$xbm is not the image of $drawing"

	expect_font_bytes sample$mode $mode "$want" <"$xbm"
	# The sample drawn as PNG, where the build reads PNG.
	if [ $mode = 32 ] && "$bin" "$examples/font32.png" 32 >/dev/null 2>&1; then
		$py "$examples/drawing.py" png "$drawing" | cmp -s - "$examples/font32.png" ||
			fail "$examples/font32.png is not the image of $drawing"
		capture sample-png "$bin" "$examples/font32.png" 32
		expect_status 0
		expect_messages
		cp "$tmp/sample-png.out" "$tmp/sample-png.asm"
		expect_assembled sample-png sample-png "$want"
	fi
	# And the whole text, against the text the drawing calls for.
	$py "$examples/drawing.py" defb "$drawing" "$xbm" >"$tmp/sample$mode.want"
	compare_files "sample$mode: the text" "$tmp/sample$mode.want" "$tmp/sample$mode.asm"
	expect_font_bytes hotspot$mode $mode "$want" < <(sed '2a #define font_x_hot 0\n#define font_y_hot 0\n' "$xbm")
	expect_font_bytes width6-$mode $mode "$want" < <(sed '1s/width 8/width 6/' "$xbm")
	expect_font_bytes noheight$mode $mode "$want" 'no "#define NAME_height N"' < <(sed '2s/_height/_h/' "$xbm")
	expect_font_bytes own-brace$mode $mode "$want" < <(sed 's/};$/\n};/' "$xbm")
	expect_font_bytes one-line$mode $mode "$want" < <(head -3 "$xbm"; tail -n +4 "$xbm" | tr -d '\n'; echo)
	expect_font_bytes crlf$mode $mode "$want" < <(sed 's/$/\r/' "$xbm")
	head -c -3 "$want" >"$tmp/short$mode.bytes"
	expect_font_bytes short-group$mode $mode "$tmp/short$mode.bytes" 'the header gives' < <(sed '$s/, 0x..}/}/;$s/, 0x..}/}/;$s/, 0x..}/}/' "$xbm")
done

# --invert flips every pixel inside the image's width: all 8 bits of a
# byte in an 8-pixel-wide image, the 6 leftmost in a 6-pixel-wide one (the
# spare columns stay clear), each as its place in a 16-pixel row says.
$py - "$tmp/font32.bytes" "$tmp" <<'PY'
import sys
rows = open(sys.argv[1], "rb").read()
open(sys.argv[2] + "/inv8.bytes", "wb").write(bytes(b ^ 0xff for b in rows))
open(sys.argv[2] + "/inv6.bytes", "wb").write(bytes(b ^ 0xfc for b in rows))
open(sys.argv[2] + "/inv12.bytes", "wb").write(bytes(b ^ (0xff if i % 2 == 0 else 0xf0) for i, b in enumerate(rows)))
PY
# A font drawn black on white, inverted, is mostly ink, which is told.
# A font drawn black on white, inverted, is mostly ink, which is told.
opts=--invert expect_font_bytes invert8 32 "$tmp/inv8.bytes" '[0-9]+% of the pixels are ink after --invert' <"$examples/font32.xbm"
opts=-i expect_font_bytes invert6 32 "$tmp/inv6.bytes" '[0-9]+% of the pixels are ink' < <(sed '1s/width 8/width 6/' "$examples/font32.xbm")
opts=-i expect_font_bytes invert12 32 "$tmp/inv12.bytes" '(the image is 12 pixels wide|[0-9]+% of the pixels are ink)' < <(sed '1s/width 8/width 12/;2s/height 1024/height 512/' "$examples/font32.xbm")

# Included in a program as the README shows it: the font's bytes follow
# the code.
printf '\torg 32768\n\tld hl,font\n\tret\nfont:\n\tinclude "sample32.asm"\n' >"$tmp/prog.asm"
printf '\tld hl,font\n\tret\nfont:\n\t.include "sample32.asm"\n' >"$tmp/prog-gas.asm"
(cd "$tmp" && pasmo prog.asm prog.pasmo.bin >/dev/null && z80asm -o prog.z80asm.bin prog.asm &&
	z80-unknown-coff-as -o prog.o prog-gas.asm && z80-unknown-coff-objcopy -O binary prog.o prog.gas.bin) ||
	fail "the program that includes the font does not assemble"
for a in pasmo z80asm gas; do
	cmp -s <(tail -c 1024 "$tmp/prog.$a.bin") "$tmp/font32.bytes" &&
		[ "$(stat -c %s "$tmp/prog.$a.bin")" = 1028 ] ||
		fail "$a: the included font is not the drawing's"
done

finish "all assembled bytes match the drawings"
