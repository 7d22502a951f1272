#!/bin/bash
# Sheets and the outputs beside the DEFB lines, through the tool itself:
# the samples laid out as sheets of many shapes (tests/sheet_case.py works
# out, pixel by pixel, what --grid must make of each), as XBM and (where
# the tool reads PNG) as PNG, read with --grid, --first, --codes and
# --invert and assembled by pasmo, z80asm and GNU as;
# a sheet saved by ImageMagick; the golden drawings assembled; --binary
# against the assembled bytes, into a file and a pipe, and refused on a
# terminal; a --codes run that keeps nothing leaves -o FILE as it was.
#
#   sheet_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
golden=$(cd "$(dirname "$0")/../cli/golden" && pwd)
case_py=$(dirname "$0")/sheet_case.py
need_tools pasmo z80asm z80-unknown-coff-as z80-unknown-coff-objcopy script
convert=$(find_convert) || die_missing ImageMagick
drawing32=$examples/font8x8.txt drawing64=$examples/font4x6.txt
# Sheets from PNG too, where the tool reads PNG.
png=
"$bin" "$examples/font32.png" 32 >/dev/null 2>&1 && png=yes

# The warnings a shape gives, as extended regular expressions.
cut="the image is 124 pixels wide, not a multiple of 8: the cells of the last column are cut"
ragged="the image is [0-9]+ rows high, not a multiple of [68]: the last row of"
count="the header gives an image of"
past="--codes [0-9]+-[0-9]+ reaches past the image, which holds codes [0-9]+ to [0-9]+"

# The table: NAME MODE SHAPE OPTIONS FROM-TO WARNING. SHAPE is
# ACROSS:WIDTH:HEIGHT:HEADER:DATA as sheet_case.py takes it; OPTIONS are
# the tool's, beside --grid (--invert saves the sheet white on black);
# FROM-TO the codes written ("all", or --codes FROM-TO); WARNING the
# variable naming the warning expected, or -. Mode 32: 128 characters,
# codes 0 to 127; mode 64: 48 pairs, codes 32 to 127.
while read -r name mode shape options codes warning; do
	[ -z "$name" ] || [ "${name#\#}" != "$name" ] && continue
	drawing=drawing$mode drawing=${!drawing}
	first=$(( mode == 64 ? 32 : 0 ))
	[[ $options =~ --first=([0-9]+) ]] && first=${BASH_REMATCH[1]}
	invert=
	[[ $options == *--invert* ]] && invert=invert
	args="--grid ${options//,/ }"
	[ "$options" = - ] && args=--grid
	from=all to=
	if [ "$codes" != all ]; then
		from=${codes%-*} to=${codes#*-}
		args="$args --codes $codes"
	fi
	$py "$case_py" bytes "$drawing" "$shape" "$first" "$from" "$to" >"$tmp/$name.bytes"
	$py "$case_py" xbm "$drawing" "$shape" $invert >"$tmp/$name.sheet"
	[ -s "$tmp/$name.bytes" ] || { fail "$name: the case keeps no character"; continue; }
	warn=
	[ "$warning" != - ] && warn=${!warning}
	opts=$args expect_font_bytes "$name" "$mode" "$tmp/$name.bytes" "$warn" <"$tmp/$name.sheet"
	# The same sheet as a PNG image, where the shape is one a PNG can
	# hold (its data is the image's, whole).
	if [ -n "$png" ] && [[ $shape == *:-:- ]]; then
		"$convert" "$tmp/$name.xbm" png:- |
			ext=png opts=$args expect_font_bytes "$name-png" "$mode" "$tmp/$name.bytes" "$warn"
	fi
	# The same bytes alone, into a pipe.
	run_name=$name-binary
	"$bin" $args --binary --quiet "$tmp/$name.xbm" "$mode" 2>"$tmp/$run_name.err" | cat >"$tmp/$run_name.out"
	status=${PIPESTATUS[0]}
	expect_status 0
	expect_messages
	expect_stdout "$tmp/$name.bytes"
done <<'TABLE'
# Shapes: one cell across (the column), 2, 16; 124 pixels wide (cut
# cells); a height that cuts the last row of cells; data that ends early
# (the header's height stays), and data past the header's height.
w8-32         32 1:-:-:-:-           -                  all     -
w8-ragged-32  32 1:-:1021:-:-        -                  all     ragged
w16-32        32 2:-:-:-:-           -                  all     -
w128-32       32 16:-:-:-:-          -                  all     -
w128-inv-32   32 16:-:-:-:-          --invert           all     -
w124-32       32 16:124:-:-:-        -                  all     cut
w124-inv-32   32 16:124:-:-:-        --invert           all     cut
ragged-32     32 16:-:61:-:-         -                  all     ragged
ragged-inv-32 32 16:-:61:-:-         --invert           all     ragged
short-32      32 16:-:-:-:984        -                  all     count
short-inv-32  32 16:-:-:-:901        --invert           all     count
long-32       32 16:-:-:48:-         -                  all     count
w8-64         64 1:-:-:-:-           -                  all     -
w16-64        64 2:-:-:-:-           -                  all     -
w128-64       64 16:-:-:-:-          -                  all     -
w128-inv-64   64 16:-:-:-:-          --invert           all     -
w124-64       64 16:124:-:-:-        --invert           all     cut
ragged-64     64 10:-:27:-:-         -                  all     ragged
short-64      64 16:-:-:-:250        --invert           all     count
long-64       64 16:-:-:12:-         -                  all     count
# --first, and --codes inside the font, at its edges, overlapping it in
# part, a single code; in mode 64 a pair is written for either code.
first-32      32 16:-:-:-:-          --first=32         all     -
letters-32    32 16:-:-:-:-          -                  65-90   -
spectrum-32   32 16:-:-:-:-          -                  32-127  -
edges-32      32 16:124:-:-:-        --invert           0-127   cut
first-code-32 32 16:-:-:-:-          -                  0-0     -
last-code-32  32 16:-:-:-:-          -                  127-127 -
single-32     32 16:-:-:-:-          --first=32         65-65   -
part-32       32 16:-:-:-:-          --first=32         120-300 past
part-low-32   32 16:-:-:-:-          --first=100,--invert 0-110 -
letters-64    64 16:-:-:-:-          -                  65-90   -
edges-64      64 16:-:-:-:-          -                  32-127  -
last-pair-64  64 16:-:-:-:-          --invert           126-127 -
single-64     64 16:-:-:-:-          -                  66-66   -
odd-64        64 16:124:-:-:-        -                  33-36   cut
odd-one-64    64 16:-:-:-:-          -                  33-33   -
part-64       64 10:-:-:-:-          --first=100        190-300 past
short-codes-64 64 16:-:-:-:250       -                  100-127 count
TABLE

# Codes outside the font: no character written, status 1, and -o FILE
# left as it was; in mode 64, a range below the first pair.
for run in 32:200-300 32:0-63:--first=64 64:0-31; do
	IFS=: read -r mode codes extra <<<"$run"
	drawing=drawing$mode
	$py "$case_py" xbm "${!drawing}" 16:-:-:-:- >"$tmp/outside.xbm"
	echo kept >"$tmp/outside.asm"
	capture outside-$mode-$codes "$bin" --grid ${extra/=/ } --codes "$codes" -o "$tmp/outside.asm" "$tmp/outside.xbm" "$mode"
	expect_status 1
	expect_messages "$tmp/outside.xbm: no character of the font has a code from ${codes%-*} to ${codes#*-}"
	expect_stdout /dev/null
	[ "$(cat "$tmp/outside.asm")" = kept ] || fail "$run_name: -o FILE changed"
done

# Cells larger than the character (--cell WxH): a gap between cells, a
# cell of 8 x 16 whose characters are drawn twice as high (which does not
# fit, and is told with the cells that hold ink below the character). The
# bytes are those of the characters' top left, as sheet_case.py works
# them out. MODE ACROSS WxH TALL:
while read -r mode across size tall; do
	drawing=drawing$mode
	name=cell-$mode-$across-$size-$tall
	$py "$case_py" cells "${!drawing}" "$across" "$size" ${tall/-/} >"$tmp/$name.xbm"
	$py "$case_py" cellbytes "${!drawing}" "$across" ${tall/-/} >"$tmp/$name.want"
	$py "$case_py" spill "${!drawing}" ${tall/-/} | sed "s|^.|$tmp/$name.xbm: warning: &|" >"$tmp/$name.err.want"
	capture "$name" "$bin" --grid --cell "$size" --binary "$tmp/$name.xbm" "$mode"
	expect_status 0
	expect_stdout "$tmp/$name.want"
	expect_stderr "$tmp/$name.err.want"
done <<'TABLE'
32 16 9x9 -
32 7 10x12 -
32 16 8x16 tall
32 1 8x16 tall
64 16 9x7 -
64 3 8x8 -
64 16 8x12 tall
TABLE

# A sheet as a real writer saves it: ImageMagick, 16 cells across, drawn.
for mode in 32 64; do
	drawing=drawing$mode
	$py "$examples/drawing.py" sheet "${!drawing}" 16 | "$convert" pbm:- xbm:"$tmp/magick$mode.sheet"
	$py "$case_py" bytes "${!drawing}" 16:-:-:-:- 0 all >"$tmp/magick$mode.bytes"
	opts="--grid --draw" expect_font_bytes magick$mode $mode "$tmp/magick$mode.bytes" <"$tmp/magick$mode.sheet"
done

# The golden drawings assemble to the bytes of the same runs undrawn.
for pair in grid-draw:grid draw64:worked64; do
	cp "$golden/${pair%:*}.out" "$tmp/${pair%:*}.asm"
	cp "$golden/${pair#*:}.out" "$tmp/${pair#*:}.asm"
	assemble "${pair#*:}" && expect_assembled "${pair%:*}" "${pair%:*}" "$tmp/${pair#*:}.pasmo.bin"
done

# --binary: the bytes the DEFB lines assemble to, into -o FILE.
capture binary-file "$bin" --binary --grid -o "$tmp/font.bin" "$tmp/w124-32.xbm" 32
expect_status 0
expect_messages_match "$cut"
expect_stdout /dev/null
compare_files "binary-file: FILE" "$tmp/w124-32.pasmo.bin" "$tmp/font.bin"

# --binary where the output is a terminal: script(1) gives the run one.
# Refused before the font is opened (a font that is not there is not told
# of), with nothing written, for standard output and for -o /dev/tty;
# redirected, the same session writes the bytes.
refusal="$bin: binary output to a terminal; use -o FILE or a redirect"
for out in "" "-o /dev/tty"; do
	run_name="tty${out:+ -o /dev/tty}"
	rm -f "$tmp/tty.err"
	script -qec "'$bin' --binary $out '$tmp/missing.xbm' 32 </dev/null 2>'$tmp/tty.err'; echo \"status \$?\"" \
		/dev/null </dev/null >"$tmp/tty.out"
	[ "$(tr -d '\r' <"$tmp/tty.out")" = "status 1" ] || { fail "$run_name: on the terminal:"; cat -v "$tmp/tty.out"; }
	[ "$(cat "$tmp/tty.err")" = "$refusal" ] || { fail "$run_name: messages:"; cat "$tmp/tty.err"; }
done
script -qec "'$bin' --binary '$examples/font32.xbm' 32 >'$tmp/redirected.bin'" /dev/null </dev/null >"$tmp/tty.out"
[ $? = 0 ] && [ ! -s "$tmp/tty.out" ] || fail "redirected from a terminal session: status or output"
$py "$examples/drawing.py" bytes "$drawing32" >"$tmp/font32.bytes"
compare_files "redirected from a terminal session" "$tmp/font32.bytes" "$tmp/redirected.bin"

finish "sheets of every shape assemble to the drawings; drawn, as bytes, and bytes refused on a terminal"
