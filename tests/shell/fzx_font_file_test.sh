#!/bin/bash
# Font files to FZX (mode fzx, --binary), each checked by
# fzx_font_check.py against its own reading of the font: every
# character's pixels, width, shift and kern, the tracking and the
# height. Console fonts (PSF 1 and 2, 8 to 32 pixels wide), X11 PCF
# fonts (one-byte and two-byte encodings), misaki's outlines at their
# design size (read with fontTools); --codes, --tracking, -i; the limits:
# codes past 255, characters wider than 16 (refused, cut at an explicit
# --size), a kern past 3, a line past 255 rows, offsets past 16383.
#
#   fzx_font_file_test.sh BINARY
set -u
bin=$1
. "$(dirname "$0")/asm_lib.sh"
check=$(dirname "$0")/fzx_font_check.py
pixels=$(dirname "$0")/outline_pixels.py
fpy=$(find_fonttools_python) || die_missing python3-fonttools
console=/usr/share/consolefonts misc=/usr/share/fonts/X11/misc misaki=/usr/share/fonts/truetype/misaki
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for f in "$console/Lat15-VGA8.psf.gz:console-setup-linux" "$misc/6x13-ISO8859-1.pcf.gz:xfonts-base" \
	"$misaki/misaki_gothic.ttf:fonts-misaki" "$console/spleen-32x64.psfu.gz:fonts-spleen" \
	"$dejavu:fonts-dejavu-core"; do
	[ -f "${f%:*}" ] || die_missing "${f#*:}"
done

# fzx NAME KIND FONT [CHECK-OPTION...] -- [OPTION...]: the font converted
# with --binary and the options (as run NAME) has status 0, and its FZX
# is the font as the check reads it; messages are left to the caller.
fzx() {
	local name=$1 kind=$2 font=$3 checks=()
	shift 3
	while [ "$1" != -- ]; do
		checks+=("$1")
		shift
	done
	shift
	capture "$name" "$bin" --binary "$@" "$font" fzx
	expect_status 0 || return
	cp "$tmp/$name.out" "$tmp/$name.fzx"
	$fpy "$check" "$kind" "$font" "$tmp/$name.fzx" "${checks[@]}" >"$tmp/$name.check" ||
		{ fail "$name: the FZX differs from the font:"; head -5 "$tmp/$name.check"; }
}

# Real fonts as Debian ships them, the default codes, nothing told.
for f in psf:$console/Lat15-VGA8.psf.gz psf:$console/Uni2-Fixed16.psf.gz psf:$console/spleen-5x8.psfu.gz \
	psf:$console/spleen-12x24.psfu.gz psf:$console/Lat15-Terminus32x16.psf.gz pcf:$misc/6x13-ISO8859-1.pcf.gz \
	pcf:$misc/4x6.pcf.gz pcf:$misc/10x20-ISO8859-1.pcf.gz pcf:$misc/clR8x8.pcf.gz; do
	fzx "${f##*/}" "${f%%:*}" "${f#*:}" -- --strict
	expect_messages
done
for f in misaki_gothic misaki_mincho; do
	fzx "$f" ttf "$misaki/$f.ttf" --ppem 8 -- --strict
	expect_messages
done

# --codes: Latin-1's upper half alone (the entries below it blank), a
# tracking given, and -i flipping each character on its advance by the
# line.
fzx latin1 pcf "$misc/6x13-ISO8859-1.pcf.gz" --codes 160-255 -- --codes 160-255
expect_messages
fzx tracking psf "$console/Lat15-VGA8.psf.gz" --codes 65-90 --tracking 3 -- --codes 65-90 --tracking 3
expect_messages
fzx invert psf "$console/Lat15-VGA8.psf.gz" --invert -- -i
expect_messages

# A font of characters wider than 16 pixels: refused at its own size,
# cut at an explicit --size, told; its characters taller than the shift
# reaches, below 15 blank rows (spleen's dot and underscore).
refused spleen-wide "$console/spleen-32x64.psfu.gz: this font is drawn 64 pixels an em, where its character 35 is 28 pixels wide at 64; an FZX character is at most 16: give --size N to draw the wider ones cut" \
	--binary "$console/spleen-32x64.psfu.gz" fzx
fzx spleen-cut psf "$console/spleen-32x64.psfu.gz" -- --size 64
expect_messages_match "^$console/spleen-32x64.psfu.gz: warning: 83 characters reach past the 16 columns of an FZX character or above its line and are cut: 34 \", 35 #, 36 \\$, 37 %, 38 &, \.\.\.$"
capture spleen-strict "$bin" --binary --strict --size 64 "$console/spleen-32x64.psfu.gz" fzx
expect_status 1

# A glyph whose ink starts 5 pixels left of the pen: kerned 3, told once.
$fpy "$pixels" shape "$tmp/kern.ttf" 16 8 -10,0 -10,8 4,8 4,0
fzx kern ttf "$tmp/kern.ttf" --ppem 8 --codes 65-65 -- --codes 65-65
expect_messages "$tmp/kern.ttf: warning: 1 character's ink starts more than 3 pixels left of the pen, the most an FZX kern moves one, and is kerned 3: 65 A"

# A line gap is part of the font's line: the height holds it.
$fpy "$pixels" shape "$tmp/gap.ttf" 16 8 0,0 0,6 4,6 4,0
$fpy -c 'import sys; from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); f["hhea"].lineGap = 16; f.save(sys.argv[1])' "$tmp/gap.ttf"
fzx gap ttf "$tmp/gap.ttf" --ppem 8 --codes 65-65 -- --codes 65-65
expect_messages

# The codes of an FZX font are 32 to 255; a line past 255 rows is refused.
for codes in 65-256 20-40; do
	refused "codes-$codes" "$console/Lat15-VGA8.psf.gz: an FZX font holds the codes 32 to 255, and --codes asks for ${codes%-*} to ${codes#*-}" \
		--codes "$codes" "$console/Lat15-VGA8.psf.gz" fzx
done
refused tall-line "$dejavu: this font's line is 269 rows at 230 pixels an em; an FZX font's line is at most 255" \
	--binary --size 230 "$dejavu" fzx
# Offsets reach 16383 bytes past their entry: spleen flipped, each
# character 16 by 64 rows, passes that at 192 (of 32 to 255).
refused far "$console/spleen-32x64.psfu.gz: the FZX font is too large: the definition of 192 lies more than 16383 bytes past its entry" \
	-q --binary -i --size 64 --codes 32-255 "$console/spleen-32x64.psfu.gz" fzx
finish
