#!/bin/bash
# Font files that fit their cells less well than a font drawn for them,
# against an independent reading (outline_pixels.py, through fontTools):
# an outline pixel font at its design size, and refused where its
# characters do not fit; TrueType fonts made of a console font's pixels,
# drawn unhinted and placed by their ink, with and without a line taller
# than the cell; the design size of outlines made here; outline fonts on
# no pixel grid; bitmap fonts too wide; the same font as PSF and PCF;
# codes the font does not hold; DEL.
#
#   font_fit_test.sh BINARY
set -u
bin=$1
. "$(dirname "$0")/asm_lib.sh"
pixels=$(dirname "$0")/outline_pixels.py
fpy=$(find_fonttools_python) || die_missing python3-fonttools
misaki=/usr/share/fonts/truetype/misaki/misaki_gothic.ttf
dot=/usr/share/fonts/truetype/dotgothic16/DotGothic16-Regular.ttf
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
console=/usr/share/consolefonts misc=/usr/share/fonts/X11/misc
lat=$console/Lat15-VGA8.psf.gz upper=/usr/share/fonts/opentype/unifont/unifont_upper.otf
for f in "$misaki:fonts-misaki" "$dot:fonts-dotgothic16" "$dejavu:fonts-dejavu-core" "$upper:fonts-unifont" \
	"$lat:console-setup-linux" "$misc/4x6.pcf.gz:xfonts-base" "$misc/9x15.pcf.gz:xfonts-base" \
	"$console/spleen-5x8.psfu.gz:fonts-spleen"; do
	[ -f "${f%:*}" ] || die_missing "${f#*:}"
done

# fit NAME WANT ARGS...: --binary for ARGS (as run NAME) has status 0 and
# writes the bytes of WANT; messages are left to the caller.
fit() {
	local name=$1 want=$2
	shift 2
	capture "$name" "$bin" --binary "$@"
	expect_status 0
	expect_stdout "$want"
}

# An outline pixel font at its design size (8, as its strike), each
# character as its outline's pixels; A asked alone is the A of the whole
# font. In mode 64 its characters, 7 rows high, fit no cell: refused,
# then drawn at another size with the approximation told.
$fpy "$pixels" column "$misaki" 32 8 32 127 >"$tmp/misaki.want"
fit misaki "$tmp/misaki.want" --strict "$misaki" 32
expect_messages
dd if="$tmp/misaki.want" of="$tmp/misaki-a.want" bs=8 skip=33 count=1 status=none
fit misaki-a "$tmp/misaki-a.want" --codes 65-65 "$misaki" 32
expect_messages
refused misaki-64 "$misaki: this font is drawn 8 pixels an em, where its characters take 3 x 7 pixels; a mode 64 character is 4 x 6: give --size N to draw it at another size, or use mode 32" "$misaki" 64
inexact="the outlines fall between pixels: the characters are FreeType's approximation"
capture misaki-6 "$bin" --size 6 "$misaki" 64
expect_status 0
expect_messages "$misaki: warning: at 6 pixels an em $inexact; this font is drawn 8 pixels an em"
capture misaki-6-strict "$bin" --strict --size 6 "$misaki" 64
expect_status 1
# A multiple of its design size is exact too: nothing told.
capture misaki-16 "$bin" --size 16 --codes 65-65 "$misaki" 32
expect_status 0
expect_messages_match "reach(es)? past"

# A console font's pixels as TrueType squares, its line 6 rows above the
# baseline and 2 below, or 10 and 3 (a font with leading): at 8 pixels an
# em, unhinted and placed by its ink, it is the console font, the up arrow
# of --charset spectrum too; --ascent sets the baseline by hand.
$fpy "$pixels" psf "$lat" 32 127 >"$tmp/lat.want"
for line in 6:2 10:3; do
	$fpy "$pixels" console "$lat" "$tmp/console-${line/:/-}.ttf" ${line%:*} ${line#*:}
	fit "console-${line/:/-}" "$tmp/lat.want" --strict --charset spectrum "$tmp/console-${line/:/-}.ttf" 32
	expect_messages
done
$fpy "$pixels" column "$tmp/console-10-3.ttf" 32 8 65 70 8 >"$tmp/ascent-8.want"
fit ascent-8 "$tmp/ascent-8.want" --ascent 8 --codes 65-70 "$tmp/console-10-3.ttf" 32
expect_messages_match "^$tmp/console-10-3.ttf: warning: [0-9]+ characters? reach(es)? past"
cmp -s "$tmp/ascent-8.want" <(dd if="$tmp/lat.want" bs=8 skip=33 count=6 status=none) &&
	fail "ascent-8: the baseline given moves nothing"

# The design size: the smallest pixels an em, up to 256, at which each
# point and the advance lie within 1/64 of a pixel of a whole one. One
# glyph's polygon, 1024 units an em, drawn at 8: its points on a grid of
# 128 units are whole there; 2 units off it, 1/64 of a pixel, they count
# as whole, 3 units off they do not; the last point and the advance count
# as the others do; 140, 584 and 868 are whole at 256 alone.
while read -r name advance points design; do
	$fpy "$pixels" shape "$tmp/$name.ttf" 1024 "$advance" ${points//;/ }
	capture "design-$name" "$bin" --binary --size 8 --codes 65-65 "$tmp/$name.ttf" 32
	expect_status 0
	case $design in
	8)
		$fpy "$pixels" column "$tmp/$name.ttf" 32 8 65 65 >"$tmp/$name.want"
		expect_stdout "$tmp/$name.want"
		expect_messages ;;
	none)
		expect_messages "$tmp/$name.ttf: warning: at 8 pixels an em $inexact; this font lies on no pixel grid" ;;
	*)
		expect_messages "$tmp/$name.ttf: warning: at 8 pixels an em $inexact; this font is drawn $design pixels an em" ;;
	esac
	[ "$(wc -c <"$tmp/design-$name.out")" -eq 8 ] || fail "design-$name: not one character written"
done <<'TABLE'
grid  1024 0,0;0,128;128,128;128,0  8
off2  1024 0,0;0,128;130,128;130,0  8
off3  1024 0,0;0,128;131,128;131,0  none
last  1024 0,0;0,256;128,256;128,100  256
adv   1000 0,0;0,128;128,128;128,0  128
at256 1024 0,0;140,584;868,0  256
TABLE

# Outline fonts on no pixel grid: refused by default; at --size 8 drawn as
# FreeType approximates them, told so, DotGothic16's ink placed so that
# its A, 7 rows high, is whole.
for f in "$dot" "$dejavu"; do
	refused "nogrid-${f##*/}" "$f: this font's outlines lie on no pixel grid, so FreeType can only approximate it: give --size N to have it drawn so" "$f" 32
done
capture dot-8 "$bin" --size 8 --codes 65-65 "$dot" 32
expect_status 0
expect_messages "$dot: warning: at 8 pixels an em $inexact; this font lies on no pixel grid"
capture dejavu-8 "$bin" --size 8 "$dejavu" 32
expect_status 0
expect_messages_match "^$dejavu: warning: (at 8 pixels an em $inexact; this font lies on no pixel grid|[0-9]+ characters reach past their 8 x 8 cell and are cut: .*)$"

# A bitmap font wider than mode 64's cell: refused, then cut at its size;
# mode 32 is named only where the font fits it.
refused clR6x6 "$misc/clR6x6.pcf.gz: this font is drawn 6 pixels an em, where its characters take 6 x 6 pixels; a mode 64 character is 4 x 6: give --size N to draw it cut at one of them, or use mode 32" "$misc/clR6x6.pcf.gz" 64
refused 9x15 "$misc/9x15.pcf.gz: this font is drawn 15 pixels an em, where its characters take 9 x 14 pixels; a mode 64 character is 4 x 6: give --size N to draw it cut at one of them" "$misc/9x15.pcf.gz" 64
capture clR6x6-6 "$bin" --size 6 "$misc/clR6x6.pcf.gz" 64
expect_status 0
expect_messages_match "^$misc/clR6x6.pcf.gz: warning: 84 characters reach past their 4 x 6 cell and are cut: "

# The same font as PSF and PCF gives the same, by default and at --size.
for args in ":32" "--size 8:64"; do
	"$bin" --binary ${args%:*} "$console/spleen-5x8.psfu.gz" ${args#*:} >"$tmp/spleen-psf.bin" 2>"$tmp/spleen-psf.err"
	"$bin" --binary ${args%:*} "$misc/spleen-5x8.pcf.gz" ${args#*:} >"$tmp/spleen-pcf.bin" 2>"$tmp/spleen-pcf.err"
	[ -s "$tmp/spleen-psf.bin" ] || fail "spleen $args: nothing written"
	cmp -s "$tmp/spleen-psf.bin" "$tmp/spleen-pcf.bin" || fail "spleen $args: the PSF and the PCF differ"
	diff <(sed 's/^[^:]*://' "$tmp/spleen-psf.err") <(sed 's/^[^:]*://' "$tmp/spleen-pcf.err") >/dev/null ||
		fail "spleen $args: the PSF's messages are not the PCF's"
done

# The default range under --strict: DEL is no missing character.
for f in "$lat:32" "$misc/4x6.pcf.gz:64" "$misc/5x8.pcf.gz:32" "$console/spleen-5x8.psfu.gz:32"; do
	capture "strict-${f##*/}" "$bin" --strict "${f%:*}" "${f##*:}"
	expect_status 0
	expect_messages
done
# As the Spectrum's copyright sign, 127 is told where the font lacks it.
printf '%s\n' 'STARTFONT 2.1' 'FONT a' 'SIZE 8 75 75' 'FONTBOUNDINGBOX 8 8 0 0' 'STARTPROPERTIES 4' \
	'FONT_ASCENT 8' 'FONT_DESCENT 0' 'CHARSET_REGISTRY "ISO10646"' 'CHARSET_ENCODING "1"' 'ENDPROPERTIES' \
	'CHARS 1' 'STARTCHAR a' 'ENCODING 126' 'SWIDTH 500 0' 'DWIDTH 8 0' 'BBX 8 1 0 7' 'BITMAP' 'FF' 'ENDCHAR' \
	'ENDFONT' >"$tmp/tilde.bdf"
capture del-spectrum "$bin" --charset spectrum --codes 126-127 "$tmp/tilde.bdf" 32
expect_status 0
expect_messages "$tmp/tilde.bdf: warning: 1 character is not in the font and is left blank: 127"
capture del-ascii "$bin" --codes 126-127 "$tmp/tilde.bdf" 32
expect_status 0
expect_messages

# None of the codes asked in the font: status 1, nothing written, the
# font's codes named. A font whose default characters are only a space
# is refused as holding no ink; a space asked alone is written, blank.
refused outside "$misc/4x6.pcf.gz: no character of the font has a code from 60000 to 60010; its codes are 0, 32-126, 160-383, 399, 402, ..." --codes 60000-60010 "$misc/4x6.pcf.gz" 32
refused outside-del "$lat: no character of the font has a code from 127 to 127; its codes are 32-126, 160-255, 272, 286-287, 304-305, ..." --codes 127-127 "$lat" 32
# Looked for among the codes asked alone: the font's other characters,
# too wide for mode 64, are not judged.
refused outside-64 "$misc/clR6x6.pcf.gz: no character of the font has a code from 60000 to 60010; its codes are 0-127" --codes 60000-60010 "$misc/clR6x6.pcf.gz" 64
# Without --codes, the range named is the default one.
sed 's/^ENCODING 126$/ENCODING 200/' "$tmp/tilde.bdf" >"$tmp/high.bdf"
refused high "$tmp/high.bdf: no character of the font has a code from 32 to 127; its codes are 200" "$tmp/high.bdf" 32
refused inkless "$upper: the characters of codes 32 to 127 hold no ink" "$upper" 32
head -c 8 /dev/zero >"$tmp/space.want"
fit space "$tmp/space.want" --codes 32-32 "$lat" 32
expect_messages

# -i: a missing character is told as the ink it is written as.
capture invert-missing "$bin" -i --binary --codes 126-128 "$lat" 32
expect_status 0
expect_messages "$lat: warning: 1 character is not in the font and is written all ink (a blank cell, inverted): 128"
[ "$(tail -c 8 "$tmp/invert-missing.out" | od -An -tx1 | tr -d ' \n')" = ffffffffffffffff ] ||
	fail "invert-missing: 128 is not all ink"

finish "font files drawn at their own sizes, placed by their ink, or refused"
