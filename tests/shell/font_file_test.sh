#!/bin/bash
# Font files as they come, converted and assembled to the bytes an
# independent reading of the same font gives: a console font of Debian's
# (PSF, gzip'd) read by this suite's own PSF reader, and BDF and PCF fonts
# made here from known pixels (PCF by bdftopcf), plain and gzip'd; the
# Spectrum's signs; the bytes themselves with --raw; damaged and too tall
# fonts refused with nothing written; the options that do not go with a
# font file. In the release build, also a build without FreeType.
#
#   font_file_test.sh BINARY [SOURCE_DIR]
set -u
bin=$1 src=${2:-}
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as bdftopcf gzip $py
fonts=/usr/share/consolefonts
[ -e "$fonts/Lat15-VGA8.psf.gz" ] || die_missing console-setup-linux

# psf_bytes FONT FROM TO [spectrum]: the column of codes FROM to TO of a
# gzip'd PSF font with an 8-pixel-wide glyph of 8 rows, a byte a row, the
# leftmost pixel the high bit, looked up through its Unicode table; with
# spectrum 94, 96 and 127 are the up arrow, pound and copyright signs.
psf_bytes() {
	$py - "$@" <<'PY'
import gzip, struct, sys
data = gzip.open(sys.argv[1]).read()
lo, hi = int(sys.argv[2]), int(sys.argv[3])
spectrum = sys.argv[4:5] == ["spectrum"]
if data[:2] == b"\x36\x04":
    count = 512 if data[2] & 1 else 256
    size, start, has_table = data[3], 4, data[2] & 6
    glyph = lambda i: data[start + i * size:start + (i + 1) * size]
    table, codes, i, at = {}, [], 0, start + count * size
    while has_table and i < count and at + 1 < len(data):
        (u,) = struct.unpack_from("<H", data, at)
        at += 2
        if u == 0xFFFF:
            i += 1
        elif u == 0xFFFE:
            while at + 1 < len(data) and struct.unpack_from("<H", data, at)[0] != 0xFFFF:
                at += 2
        else:
            table.setdefault(u, i)
else:
    raise SystemExit("PSF 1 only")
out = b""
for c in range(lo, hi + 1):
    u = {94: 0x2191, 96: 0xA3, 127: 0xA9}.get(c, c) if spectrum else c
    if spectrum and u not in table:
        u = c
    out += glyph(table[u]) if u in table else bytes(8)
sys.stdout.buffer.write(out)
PY
}

# convert_to NAME WANT ARGS...: the tool's source for ARGS (as run NAME)
# has status 0 and assembles to the bytes of WANT; messages are left to
# the caller.
convert_to() {
	local name=$1 want=$2
	shift 2
	capture "$name" "$bin" "$@"
	cp "$tmp/$name.out" "$tmp/$name.asm"
	expect_status 0
	[ "$status" = 0 ] && expect_assembled "$name" "$name" "$want"
}

# A console font: the default codes (32 to 127; 127, DEL, is not in it
# and is blank, with no word said), chosen codes, and the Spectrum's
# signs where its table has them.
lat=$fonts/Lat15-VGA8.psf.gz
psf_bytes "$lat" 32 127 >"$tmp/lat.want"
convert_to lat "$tmp/lat.want" --strict "$lat" 32
expect_messages
psf_bytes "$lat" 65 90 >"$tmp/letters.want"
convert_to letters "$tmp/letters.want" --codes 65-90 "$lat" 32
expect_messages
psf_bytes "$lat" 32 127 spectrum >"$tmp/spectrum.want"
cmp -s "$tmp/spectrum.want" "$tmp/lat.want" && fail "spectrum: the font's signs are its plain codes"
convert_to spectrum "$tmp/spectrum.want" --charset spectrum "$lat" 32
expect_messages
grep -q ';7f$' "$tmp/spectrum.out" || fail "spectrum: the comment of 127 does not name 127"
# The same font from standard input, gzip'd, is the same, named font.
capture lat-stdin "$bin" - 32 <"$lat"
sed 's/Lat15_VGA8_width/font_width/; s/Lat15_VGA8_height/font_height/; s/Lat15_VGA8_bits/font_bits/' \
	"$tmp/lat.out" >"$tmp/lat-stdin.want"
expect_stdout "$tmp/lat-stdin.want"
expect_messages

# A font's own glyphs are no drawing the wrong way round: the full block
# is all ink, and no warning says to invert it.
capture block "$bin" --strict --codes 9608-9608 "$lat" 32
expect_status 0
expect_messages
grep -q "0ffh, 0ffh, 0ffh, 0ffh, 0ffh, 0ffh, 0ffh, 0ffh" "$tmp/block.out" || fail "block: not all ink"
# A console font has one size, its height: --size names it or is refused.
convert_to size8 "$tmp/letters.want" --size 8 --codes 65-90 "$lat" 32
expect_messages
capture size9 "$bin" --size 9 "$lat" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$lat: this font has no size of 9 pixels; its sizes are 8 pixels"

# A BDF font drawn from known pixels, as BDF, PCF (bdftopcf) and either
# gzip'd: glyphs placed by their offsets below the ascent, one cut at the
# cell's edge (at --size and --ascent given, as its ink does not fit),
# one missing; mode 32 at 8 rows and mode 64 at 6.
$py - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
def bdf(name, ascent, descent, glyphs):
    out = ["STARTFONT 2.1", "FONT -test-%s" % name, "SIZE %d 75 75" % (ascent + descent),
           "FONTBOUNDINGBOX 8 %d 0 %d" % (ascent + descent, -descent),
           "STARTPROPERTIES 4", "FONT_ASCENT %d" % ascent, "FONT_DESCENT %d" % descent,
           'CHARSET_REGISTRY "ISO10646"', 'CHARSET_ENCODING "1"', "ENDPROPERTIES",
           "CHARS %d" % len(glyphs)]
    for code, (w, rows, xoff, yoff) in sorted(glyphs.items()):
        out += ["STARTCHAR c%d" % code, "ENCODING %d" % code, "SWIDTH 500 0", "DWIDTH 8 0",
                "BBX %d %d %d %d" % (w, len(rows), xoff, yoff), "BITMAP"]
        out += ["%02X" % int(r.ljust(8, ".").replace("#", "1").replace(".", "0"), 2) for r in rows]
        out.append("ENDCHAR")
    open("%s/%s.bdf" % (tmp, name), "w").write("\n".join(out + ["ENDFONT", ""]))
# What each must give: a glyph's row r lands on the cell's row ascent -
# (yoff + height) + r, its pixel x on column xoff + x; past the cell is cut.
def cell(glyph, ascent, w, h):
    bw, rows, xoff, yoff = glyph
    out = [["."] * w for _ in range(h)]
    for r, row in enumerate(rows):
        y = ascent - (yoff + len(rows)) + r
        for x, p in enumerate(row):
            if p == "#" and 0 <= y < h and 0 <= xoff + x < w:
                out[y][xoff + x] = "#"
    return ["".join(r) for r in out]
def byte(row):
    return int(row.replace("#", "1").replace(".", "0"), 2)
t8 = {
    65: (5, [".###.", "#...#", "#####", "#...#", "#...#"], 1, 0),
    66: (4, ["####", "#..#", "####", "#..#", "####", "#..."], 0, -1),
    67: (8, ["########", "#......#"], 1, 5),    # one column past the cell
}
t6 = {
    1: (4, ["####", "#..#", "####"], 0, 2),
    32: (1, ["."], 0, 0),
    33: (1, ["#", "#", "#", ".", "#"], 1, 0),
    34: (3, ["#.#", "#.#"], 0, 3),
}
bdf("t8", 7, 1, t8)
bdf("t6", 5, 1, t6)
want = bytes(byte(r) for c in (65, 66, 67) for r in cell(t8[c], 7, 8, 8))
open(tmp + "/t8.want", "wb").write(want)
blank = (1, ["."], 0, 0)
pairs = [(cell(t6.get(c, blank), 5, 4, 6), cell(t6.get(c + 1, blank), 5, 4, 6)) for c in (32, 34)]
open(tmp + "/t6.want", "wb").write(bytes(byte(a + b) for l, r in pairs for a, b in zip(l, r)))
pairs = [(cell(t6.get(c, blank), 5, 4, 6), cell(t6.get(c + 1, blank), 5, 4, 6)) for c in (0, 2)]
open(tmp + "/t6-low.want", "wb").write(bytes(byte(a + b) for l, r in pairs for a, b in zip(l, r)))
open(tmp + "/t6-low32.want", "wb").write(bytes(byte(r) for c in (0, 1) for r in cell(t6.get(c, blank), 5, 8, 8)))
PY
for t in t8:32:65-67:8:7 t6:64:32-35:0:-1; do
	IFS=: read -r font mode codes size ascent <<<"$t"
	bdftopcf -o "$tmp/$font.pcf" "$tmp/$font.bdf" || fail "$font: bdftopcf failed"
	gzip -c "$tmp/$font.pcf" >"$tmp/$font.pcf.gz"
	gzip -c "$tmp/$font.bdf" >"$tmp/$font.bdf.gz"
	for f in "$font.bdf" "$font.pcf" "$font.pcf.gz" "$font.bdf.gz"; do
		if [ "$size" = 0 ]; then
			convert_to "$f" "$tmp/$font.want" --codes "$codes" "$tmp/$f" "$mode"
		else
			convert_to "$f" "$tmp/$font.want" --size "$size" --ascent "$ascent" --codes "$codes" "$tmp/$f" "$mode"
		fi
		if [ "$font" = t8 ]; then
			expect_messages "$tmp/$f: warning: 1 character reaches past its 8 x 8 cell and is cut: 67 C"
		else
			expect_messages "$tmp/$f: warning: 1 character is not in the font and is left blank: 35 #"
		fi
	done
done
# Codes from 0, the lowest --codes gives: the column starts at 0 in either
# mode (in mode 64 too, whose images count from 32), each comment naming
# its code; a code the font lacks is blank, and told.
convert_to codes-0 "$tmp/t6-low32.want" --codes 0-1 "$tmp/t6.bdf" 32
expect_messages "$tmp/t6.bdf: warning: 1 character is not in the font and is left blank: 0"
grep -q ';00$' "$tmp/codes-0.out" || fail "codes-0: the comment does not name code 0"
convert_to codes-0-64 "$tmp/t6-low.want" --codes 0-3 "$tmp/t6.bdf" 64
expect_messages "$tmp/t6.bdf: warning: 3 characters are not in the font and are left blank: 0, 2, 3"
[ "$(grep -o ';.*$' "$tmp/codes-0-64.out" | tail -n +4)" = $';00 01\n;02 03\n;' ] ||
	fail "codes-0-64: the comments do not name the pairs 0 1 and 2 3"

# The bytes themselves: the console font's column as --binary writes it,
# read back with --raw from the space, drawn too; a size that is no
# multiple of 8 leaves the last character short, and says so.
"$bin" -q --binary "$lat" 32 >"$tmp/lat.ch8"
convert_to raw "$tmp/lat.want" --raw --first 32 "$tmp/lat.ch8" 32
expect_messages
{ cat "$tmp/lat.ch8"; printf '\030\030'; } >"$tmp/short.ch8"
capture raw-short "$bin" --raw --first 32 "$tmp/short.ch8" 32
expect_status 0
expect_messages "$tmp/short.ch8: warning: the file holds 770 bytes, not a multiple of 8: the last character gets only 2 rows"
capture raw-draw "$bin" --raw --draw --first 32 --codes 65-65 "$tmp/lat.ch8" 32
expect_status 0
grep -q '^; 65 A$' "$tmp/raw-draw.out" || fail "raw-draw: no name line for A"
[ "$(grep -c '	DEFB	' "$tmp/raw-draw.out")" = 8 ] || fail "raw-draw: not 8 rows drawn"
# gzip'd bytes are taken as they are, not inflated.
gzip -c "$tmp/lat.ch8" >"$tmp/lat.ch8.gz"
capture raw-gz "$bin" -q --raw --binary "$tmp/lat.ch8.gz" 32
expect_status 0
expect_stdout "$tmp/lat.ch8.gz"
# Read whole, at most 64 MiB: that much is taken, from a pipe too (whose
# reads fill the buffer to exactly that size), a byte more is refused.
for f in file pipe; do
	head -c $((64 << 20)) /dev/zero >"$tmp/64m.ch8"
	if [ $f = file ]; then
		capture raw-64m-$f "$bin" -q --raw --binary "$tmp/64m.ch8" 32
	else
		capture raw-64m-$f "$bin" -q --raw --binary - 32 < <(cat "$tmp/64m.ch8")
	fi
	expect_status 0
	expect_stdout "$tmp/64m.ch8"
	expect_messages
	printf '\000' >>"$tmp/64m.ch8"
	capture raw-64m-more-$f "$bin" -q --raw --binary - 32 < <(cat "$tmp/64m.ch8")
	expect_status 1
	expect_stdout /dev/null
	expect_messages "standard input: the file holds more than 64 MiB; fontdefb reads at most 64 MiB of a font file"
done
rm -f "$tmp/64m.ch8" "$tmp"/raw-64m-*.out

# Refused, nothing written: a font taller than the cell, a damaged font, a
# cut gzip stream, and the options that do not go with a font file.
capture tall "$bin" "$fonts/Lat15-VGA16.psf.gz" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$fonts/Lat15-VGA16.psf.gz: this font is drawn 16 pixels an em, where its characters take 8 x 15 pixels; a mode 32 character is 8 x 8: give --size N to draw it cut at one of them"
gzip -dc "$lat" | head -c 1000 >"$tmp/cut.psf"
capture cut-psf "$bin" "$tmp/cut.psf" 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^$tmp/cut.psf: not a valid font file: "
head -c 2000 "$lat" >"$tmp/cut.psf.gz"
capture cut-gz "$bin" "$tmp/cut.psf.gz" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/cut.psf.gz: not a valid gzip file: unexpected end of file"
head -c 100 /dev/zero >"$tmp/garbage.ttf"
printf '\000\001\000\000garbage' | cat - "$tmp/garbage.ttf" >"$tmp/bad.ttf"
capture bad-ttf "$bin" "$tmp/bad.ttf" 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^$tmp/bad.ttf: not a valid font file: "
for opt in "--first=32" "--first=0" "--grid"; do
	capture "font$opt" "$bin" "$opt" "$lat" 32
	expect_status 1
	expect_stdout /dev/null
	expect_messages_match "^$lat: ${opt%=*} does not go with a font file, whose characters are looked up by their codes: choose them with --codes FROM-TO$|^Syntax: |^Try "
	grep -q "^Syntax: " "$tmp/font$opt.err" || fail "font$opt: no usage line"
done
printf '#define a_width 8\n#define a_height 8\nstatic char a_bits[] = {\n0x01 };\n' >"$tmp/image.xbm"
for opt in "--charset=spectrum" "--charset=ascii" "--size=8"; do
	capture "image$opt" "$bin" "$opt" "$tmp/image.xbm" 32
	expect_status 1
	expect_stdout /dev/null
	expect_messages_match "^$tmp/image.xbm: ${opt%=*} goes with a font file, and this is an image$|^Syntax: |^Try "
	grep -q "^Syntax: " "$tmp/image$opt.err" || fail "image$opt: no usage line"
done

# Read in place, DejaVu Sans, whose last table ends the file, converts
# as from a pipe: FreeType seeks to the file's very end while it draws
# the codes 32 to 64, which is no read past it.
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$dejavu" ] || die_missing fonts-dejavu-core
capture dejavu "$bin" -q --size 8 "$dejavu" 32
expect_status 0
expect_messages
cat "$dejavu" | "$bin" -q --size 8 - 32 | sed '1,3s/ font_/ DejaVuSans_/' >"$tmp/dejavu.want"
expect_stdout "$tmp/dejavu.want"

# Read in place, a font file is at most 64 MiB too: one of that size is
# read (and refused as damaged, all zeros past its first word), a byte
# more is refused for its size. The files are sparse.
printf '\000\001\000\000' >"$tmp/64m.ttf"
truncate -s $((64 << 20)) "$tmp/64m.ttf"
capture ttf-64m "$bin" "$tmp/64m.ttf" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/64m.ttf: not a valid font file: unknown file format"
truncate -s $(((64 << 20) + 1)) "$tmp/64m.ttf"
capture ttf-64m-more "$bin" "$tmp/64m.ttf" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/64m.ttf: the file holds more than 64 MiB; fontdefb reads at most 64 MiB of a font file"
rm -f "$tmp/64m.ttf"

# A FreeType that lacks a call the tool makes (zlib under FreeType's
# name, first on the loader's path) or that cannot be loaded at all (a
# program under its name) fails the run, saying what is wrong; a console
# font, read by fontdefb itself, needs no FreeType.
mkdir "$tmp/lib-no-calls" "$tmp/lib-program"
cp "$(ldd "$bin" | awk '/libz\.so/ { print $3 }')" "$tmp/lib-no-calls/libfreetype.so.6"
cp "$(type -P true)" "$tmp/lib-program/libfreetype.so.6"
capture freetype-no-calls env LD_LIBRARY_PATH="$tmp/lib-no-calls" "$bin" "$tmp/t8.pcf" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/t8.pcf: FreeType cannot be loaded: it has no FT_New_Library"
capture freetype-program env LD_LIBRARY_PATH="$tmp/lib-program" "$bin" "$tmp/t8.pcf" 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^$tmp/t8.pcf: FreeType cannot be loaded: .*libfreetype\.so\.6: "
capture freetype-program-psf env LD_LIBRARY_PATH="$tmp/lib-program" "$bin" "$lat" 32
expect_status 0
expect_stdout "$tmp/lat.out"

# Built without FreeType, a font file it would read is refused, saying
# so; a console font, read by fontdefb itself, converts as before.
if [ -n "$src" ]; then
	cmake -S "$src" -B "$tmp/nofonts" -DFONTDEFB_FONTS=OFF -DFONTDEFB_TESTS=OFF >"$tmp/nofonts.log" 2>&1 &&
		cmake --build "$tmp/nofonts" --target fontdefb -j 4 >>"$tmp/nofonts.log" 2>&1 ||
		{ tail -20 "$tmp/nofonts.log"; die "the build without FreeType failed"; }
	capture nofonts-pcf "$tmp/nofonts/fontdefb" "$tmp/t8.pcf" 32
	expect_status 1
	expect_stdout /dev/null
	expect_messages "$tmp/t8.pcf: this fontdefb was built without FreeType, which reads font files of this kind"
	capture nofonts-psf "$tmp/nofonts/fontdefb" "$lat" 32
	expect_status 0
	expect_stdout "$tmp/lat.out"
fi

finish "font files converted to an independent reading of their pixels"
