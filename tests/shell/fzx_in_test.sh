#!/bin/bash
# FZX fonts read, built with the tests' own FZX writer (fzx_cases.py,
# fzx_file.py): a console font's glyphs trimmed to their ink, and a font
# of known pixels with every width, shift and kern. In mode fzx the same
# font comes out, from a file, a pipe or gzip'd, but for blank rows left
# at the end of a definition; in mode 32 each character's ink lands as
# the python reading says; every cut of a real-sized file and each way of
# breaking its offsets is refused with its reason and nothing written.
#
#   fzx_in_test.sh BINARY
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_tools python3 gzip
cases="python3 $here/fzx_cases.py"
console=/usr/share/consolefonts
for f in Lat15-VGA8 Lat15-VGA16; do
	[ -f "$console/$f.psf.gz" ] || die_missing console-setup-linux
done
$cases console "$console/Lat15-VGA8.psf.gz" "$tmp/lat8.fzx" || die "cannot make lat8.fzx"
$cases console "$console/Lat15-VGA16.psf.gz" "$tmp/lat16.fzx" || die "cannot make lat16.fzx"
$cases crafted "$tmp/crafted.fzx" || die "cannot make crafted.fzx"
$cases padded "$tmp/crafted.fzx" "$tmp/padded.fzx" || die "cannot make padded.fzx"
cd "$tmp" || exit 1

# same_font NAME WANT: the last run's output holds the font of WANT, as
# the python reading has it.
same_font() {
	local why
	why=$($cases same "$2" "$tmp/$run_name.out" 2>&1) && return 0
	fail "$run_name: not the font of $2: $why"
}

# In mode fzx, the bytes that went in; a definition's blank rows at its
# end are dropped.
for font in lat8 lat16 crafted; do
	capture "$font" "$bin" --binary "$font.fzx" fzx
	expect_status 0
	expect_stdout "$font.fzx"
	expect_messages
done
capture padded "$bin" --binary padded.fzx fzx
expect_status 0
expect_stdout crafted.fzx
expect_messages
same_font padded padded.fzx
# From a pipe and gzip'd alike.
gzip -c lat8.fzx >lat8.fzx.gz
capture gzipped "$bin" --binary lat8.fzx.gz fzx
expect_status 0
expect_stdout lat8.fzx
capture piped "$bin" --binary - fzx <lat8.fzx.gz
expect_status 0
expect_stdout lat8.fzx
# --tracking gives the font a tracking of its own, and changes nothing else.
capture tracked "$bin" --binary --tracking 3 lat8.fzx fzx
expect_status 0
cp lat8.fzx lat8-tracked.fzx && printf '\003' | dd of=lat8-tracked.fzx bs=1 seek=1 conv=notrunc status=none
expect_stdout lat8-tracked.fzx

# In mode 32, each character from its left edge and its shift, as the
# python reading places it: the codes of the default range, and others.
for codes in 32-127 160-255 65-65; do
	$cases cells lat8.fzx 32 "${codes%-*}" "${codes#*-}" >"cells-$codes.want"
	capture "cells-$codes" "$bin" --binary --codes "$codes" lat8.fzx 32
	expect_status 0
	expect_stdout "cells-$codes.want"
	expect_messages
done
# A line of 16 rows has no cell of 8: refused, and cut at its one size.
capture tall "$bin" lat16.fzx 32
expect_status 1
expect_stdout /dev/null
expect_messages_match '^lat16\.fzx: this font is drawn 16 pixels an em, where its characters take [0-9]+ x [0-9]+ pixels; a mode 32 character is 8 x 8: give --size N to draw it cut at one of them$'
capture tall-cut "$bin" --binary --size 16 lat16.fzx 32
expect_status 0
expect_messages_match '^lat16\.fzx: warning: [0-9]+ characters reach past their 8 x 8 cell and are cut: '

# Every cut of a real-sized file: refused, nothing written; from its
# fifth byte on, where its header and first entry tell it, as a damaged
# FZX font alone (shorter, it is told as what it looks like), and up to
# the end of its table (codes 32 to 255, 677 bytes) as that. The python
# reading refuses each too.
mkdir cut
$cases cuts lat8.fzx cut || fail "the python reading takes a cut of lat8.fzx"
size=$(stat -c %s lat8.fzx)
for ((n = 0; n < size; n++)); do
	"$bin" --binary "cut/$n.fzx" fzx >cut.out 2>cut.err
	st=$?
	mapfile -t told <cut.err
	if [ "$st" != 1 ] || [ -s cut.out ] ||
		{ [ "$n" -ge 5 ] && { [ "${#told[@]}" != 1 ] || [[ ${told[0]} != "cut/$n.fzx: a damaged FZX font: "* ]]; }; } ||
		{ [ "$n" -ge 5 ] && [ "$n" -lt 677 ] &&
			[ "${told[0]}" != "cut/$n.fzx: a damaged FZX font: its table of the codes 32 to 255 runs past the end of the file" ]; }; then
		fail "lat8.fzx cut to $n bytes: status $st, $(wc -c <cut.out) bytes written, told: ${told[*]:0:2}"
		break
	fi
done
# In mode 32 too, at a cut inside the table and one inside a definition.
for n in 100 1500; do
	head -c "$n" lat8.fzx >cut.fzx
	capture "cut-$n-32" "$bin" cut.fzx 32
	expect_status 1
	expect_stdout /dev/null
	expect_messages_match '^cut\.fzx: a damaged FZX font: '
done

# Offsets broken: each refused with its reason, in mode fzx and 32, as
# the python reading refuses it.
while IFS='|' read -r flip reason; do
	$cases flipped crafted.fzx "$flip" "$flip.fzx"
	$cases damaged "$flip.fzx" || fail "$flip: the python reading takes it"
	for mode in fzx 32; do
		capture "$flip-$mode" "$bin" "$flip.fzx" "$mode"
		expect_status 1
		expect_stdout /dev/null
		expect_messages "$flip.fzx: a damaged FZX font: $reason"
	done
done <<'EOF'
swap-65-66|the definition of 66 lies before that of 65
into-table-65|the definition of 65 lies inside the table
table-end-33|the definition of 33 lies inside the table
past-end-65|the definition of 65 lies past the end of the file
closing-short|the file holds 1 byte past the end of its last definition, that of 72
closing-long|the definition of 72 runs past the end of the file
odd-rows-41|the definition of 41 is no whole number of rows of 2 bytes
EOF

finish
