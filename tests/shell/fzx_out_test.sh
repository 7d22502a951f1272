#!/bin/bash
# Mode fzx from images: cells with known pixels (the sample, and random
# cells of many sizes made by fzx_cells.py, which works out from the cells
# alone the FZX font each must give) as XBM, as PNG where the tool reads
# PNG and as the bytes themselves, converted with --binary and read back
# with the tests' own FZX reader; the source and --draw assembled by
# pasmo, z80asm and GNU as to the bytes of --binary; and --png sheets read
# back in mode fzx into the same font, and refused in mode 32 and 64.
#
#   fzx_out_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
cells_py=$(dirname "$0")/fzx_cells.py
need_tools pasmo z80asm z80-unknown-coff-as z80-unknown-coff-objcopy
convert=$(find_convert) || die_missing ImageMagick
png=
"$bin" "$examples/font32.png" 32 >/dev/null 2>&1 && png=yes

# expect_fzx NAME CELLS FIRST TRACKING INVERT CODES WARNING -- ARGS...: the
# tool run on ARGS with --binary exits with status 0, gives no message (or
# only WARNING, an extended regular expression) and writes the FZX font
# the cells of CELLS make; its source and its drawing assemble to the same
# bytes.
expect_fzx() {
	local name=$1 cells=$2 first=$3 tracking=$4 invert=$5 codes=$6 warning=$7
	shift 8
	capture "$name" "$bin" --binary "$@" fzx
	expect_status 0
	if [ -z "$warning" ]; then
		expect_messages
	else
		expect_messages_match "$warning"
	fi
	$py "$cells_py" check "$cells" "$tmp/$name.out" "$first" "$tracking" "$invert" $codes ||
		fail "$name: not the font of its cells"
	cp "$tmp/$name.out" "$tmp/$name.fzx"
	"$bin" "$@" fzx >"$tmp/$name-src.asm" 2>/dev/null || fail "$name: the source run failed"
	expect_assembled "$name: the source" "$name-src" "$tmp/$name.fzx"
	"$bin" --draw "$@" fzx >"$tmp/$name-draw.asm" 2>/dev/null || fail "$name: the --draw run failed"
	expect_assembled "$name: the drawing" "$name-draw" "$tmp/$name.fzx"
}

# expect_sheet_back NAME WARNING ARGS...: the tool run on ARGS with --png
# writes a sheet that, read in mode fzx, gives back the bytes of
# $tmp/NAME.fzx (the same run's --binary), with no message (or only
# WARNING, an extended regular expression); in mode 32 and 64 it is
# refused, told why, with nothing written.
expect_sheet_back() {
	local name=$1 warning=$2 mode
	shift 2
	"$bin" --png "$@" fzx >"$tmp/$name.sheet.png" 2>/dev/null || fail "$name: the --png run failed"
	capture "$name-back" "$bin" --binary "$tmp/$name.sheet.png" fzx
	expect_status 0
	if [ -z "$warning" ]; then
		expect_messages
	else
		expect_messages_match "$warning"
	fi
	expect_stdout "$tmp/$name.fzx"
	for mode in 32 64; do
		capture "$name-back$mode" "$bin" "$tmp/$name.sheet.png" $mode
		expect_status 1
		expect_stdout /dev/null
		expect_messages "$tmp/$name.sheet.png: this sheet is drawn in mode fzx, as its text says: convert it in mode fzx"
	done
}

# The sample, from code 0: its 32 control codes are left out, told once.
$py "$examples/drawing.py" bytes "$examples/font8x8.txt" >"$tmp/sample.bytes"
$py "$cells_py" bytes "$tmp/sample.bytes" >"$tmp/sample.json"
outside="warning: 32 cells of the image, the first at code 0, lie outside the codes 32 to 255"
expect_fzx sample-xbm "$tmp/sample.json" 0 1 0 "" "$outside" -- --first 0 "$examples/font32.xbm"
expect_fzx sample-raw "$tmp/sample.json" 0 1 0 "" "$outside" -- --first 0 --raw "$tmp/sample.bytes"
if [ -n "$png" ]; then
	expect_fzx sample-png "$tmp/sample.json" 0 1 0 "" "$outside" -- --first 0 "$examples/font32.png"
	expect_sheet_back sample-png "" --first 0 "$examples/font32.png"
fi

# Random cells: NAME SEED CELL COUNT ACROSS FIRST TRACKING INVERT CODES
# OPTIONS. A column is one cell across (8 x 8 cells, the only ones a
# column has); a sheet is read with --grid --cell. Cells 20 rows high
# shift their ink past 15 rows; 16 wide take two bytes a row; 16 x 255
# cells make lines of up to 510 values.
while read -r name seed cell count across first tracking invert codes options; do
	cw=${cell%x*} ch=${cell#*x}
	raw=
	[ "$across" = 1 ] && raw=$tmp/$name.raw
	$py "$cells_py" make "$seed" "$cw" "$ch" "$count" "$across" "$tmp/$name.xbm" $raw >"$tmp/$name.json"
	opts=()
	[ "$across" != 1 ] && opts+=(--grid --cell "$cell")
	[ "$first" != 32 ] && opts+=(--first "$first")
	[ "$tracking" != 1 ] && opts+=(--tracking "$tracking")
	[ "$invert" = 1 ] && opts+=(--invert)
	[ "$codes" != - ] && opts+=(--codes "$codes")
	want_codes=
	[ "$codes" != - ] && want_codes=$codes
	# Inverted cells are mostly ink: told as a drawing the wrong way round.
	warning=
	[ "$invert" = 1 ] && warning="warning: [0-9]+% of the pixels are ink after --invert"
	expect_fzx "$name" "$tmp/$name.json" "$first" "$tracking" "$invert" "$want_codes" "$warning" -- \
		"${opts[@]}" $options "$tmp/$name.xbm"
	[ -n "$raw" ] && [ "$invert" = 0 ] &&
		expect_fzx "$name-raw" "$tmp/$name.json" "$first" "$tracking" 0 "$want_codes" "" -- \
			"${opts[@]}" --raw "$raw"
	if [ -n "$png" ]; then
		"$convert" "$tmp/$name.xbm" "$tmp/$name.png"
		expect_fzx "$name-png" "$tmp/$name.json" "$first" "$tracking" "$invert" "$want_codes" "$warning" -- \
			"${opts[@]}" $options "$tmp/$name.png"
		# Drawn, the inverted cells are mostly ink, as told.
		[ "$invert" = 1 ] && warning="warning: [0-9]+% of the pixels are ink: the font is likely drawn white"
		expect_sheet_back "$name" "$warning" "${opts[@]}" $options "$tmp/$name.xbm"
	fi
done <<'EOF'
column    1 8x8   96  1 32 1 0 -
column-t0 2 8x8   40  1 32 0 0 -
first40   3 8x8   30  1 40 2 0 -
codes     4 8x8   60  1 32 1 0 50-70
sheet16   5 16x12 96 16 32 1 0 -
sheet5x7  6 5x7   96 10 32 0 0 -
tall      7 8x20  48 16 32 3 0 -
wide-tall 8 16x40 32  8 32 1 0 -
top224    9 9x9  224 16 32 1 0 -
invert   10 12x10 20  5 32 1 1 -
huge     11 16x255 20 10 32 1 0 -
EOF

finish "fzx out: images converted to FZX as their cells give, source assembled to the bytes"
