#!/bin/bash
# Sheets and the outputs beside the DEFB lines, through the tool itself:
# the samples laid out as sheets and saved by ImageMagick, read with
# --grid (and --codes, --draw, --invert) and assembled by pasmo, z80asm and
# GNU as, or written as bytes with --binary; and --binary refused where
# its output is a terminal.
#
#   sheet_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as z80-unknown-coff-objcopy script
convert=$(find_convert) || die_missing ImageMagick
# The sheets, apart from the files the checks make.
sheets=$tmp/sheets
mkdir "$sheets"

# FONT:STEP:FIRST for each mode: the drawing, bytes a cell, the first code.
for font in 32:font8x8:8:0 64:font4x6:6:32; do
	IFS=: read -r mode drawing step first <<<"$font"
	drawing=$examples/$drawing.txt
	want=$tmp/font$mode.bytes
	$py "$examples/drawing.py" bytes "$drawing" >"$want"
	cells=$(( $(stat -c %s "$want") / step ))
	# 16 across fills its last row of cells; 10 across leaves it short,
	# which is written as blank characters after the font's own.
	for across in 16 10; do
		name=sheet$mode-$across
		$py "$examples/drawing.py" sheet "$drawing" $across | "$convert" pbm:- "$sheets/$name.xbm"
		{ cat "$want"; head -c $(( (across - cells % across) % across * step )) /dev/zero; } >"$tmp/$name.bytes"
		opts=--grid expect_font_bytes $name $mode "$tmp/$name.bytes" <"$sheets/$name.xbm"
		# Each character drawn below its line, a comment line a row: the
		# bytes stay, and the pictures are the drawing's.
		opts="--grid --draw" expect_font_bytes $name-draw $mode "$tmp/$name.bytes" <"$sheets/$name.xbm"
		grep -E '^;	[.#]{4} ?[.#]{4}$' "$tmp/$name-draw.asm" | tr -d ' ;\t' >"$tmp/$name.drawn"
		$py "$examples/drawing.py" pbm "$drawing" | tail -n +3 | tr 01 .# >"$tmp/$name.rows"
		head -n "$(wc -l <"$tmp/$name.rows")" "$tmp/$name.drawn" >"$tmp/$name.drawn-font"
		compare_files "$name-draw: the pictures" "$tmp/$name.rows" "$tmp/$name.drawn-font"
		# White on black, read with --invert.
		"$convert" "$sheets/$name.xbm" -negate "$sheets/$name-negated.xbm"
		opts="--grid --invert" expect_font_bytes $name-invert $mode "$tmp/$name.bytes" <"$sheets/$name-negated.xbm"
		# The bytes alone.
		capture $name-binary "$bin" --grid --binary "$sheets/$name.xbm" $mode
		expect_status 0
		expect_messages
		expect_stdout "$tmp/$name.bytes"
	done
	# The capitals: in mode 64 the pairs from 64 and 65 to 90 and 91.
	per=$(( mode == 64 ? 2 : 1 ))
	from=$(( (65 - first) / per * step )) to=$(( ((90 - first) / per + 1) * step ))
	tail -c +$((from + 1)) "$want" | head -c $((to - from)) >"$tmp/capitals$mode.bytes"
	opts="--grid --codes 65-90" expect_font_bytes capitals$mode $mode "$tmp/capitals$mode.bytes" <"$sheets/sheet$mode-16.xbm"
	capture capitals$mode-binary "$bin" --binary --codes 65-90 "$examples/font$mode.xbm" $mode
	expect_status 0
	expect_messages
	expect_stdout "$tmp/capitals$mode.bytes"
done

# --binary where standard output is a terminal: script(1) gives the run
# one. Refused, naming where the bytes were to go, and nothing written;
# redirected, the same session writes them.
refusal="--binary writes bytes, not text, so not to a terminal: redirect it (> font.bin) or use -o FILE"
for out in "" "-o /dev/tty"; do
	run_name="tty${out:+ -o /dev/tty}"
	script -qec "'$bin' --binary $out '$examples/font32.xbm' 32" /dev/null </dev/null >"$tmp/tty.out" 2>"$tmp/tty.err"
	status=$?
	expect_status 1
	printf '%s: %s\r\n' "${out:+/dev/tty}" "$refusal" | sed 's/^: /standard output: /' >"$tmp/tty.want"
	compare_files "$run_name: the terminal" "$tmp/tty.want" "$tmp/tty.out"
done
script -qec "'$bin' --binary '$examples/font32.xbm' 32 >'$tmp/redirected.bin'" /dev/null </dev/null >"$tmp/tty.out"
[ $? = 0 ] && [ ! -s "$tmp/tty.out" ] || fail "redirected from a terminal session: status or output"
compare_files "redirected from a terminal session" "$tmp/font32.bytes" "$tmp/redirected.bin"

finish "sheets assemble to the drawings; bytes alone, and refused on a terminal"
