#!/bin/bash
# --png: the characters a run writes, as a PNG sheet, read by Pillow (not
# the tool's own code) and compared pixel for pixel with the bytes the
# same run writes with --binary, its Title and Comment too; then read back
# with --grid --first to the same bytes, in both modes, from a column, a
# sheet, a PNG, the bytes themselves and a font file, of 1, 15, 16, 17 and
# 96 groups; each file the PNG alone. A sheet past the PNG reader's limits
# refused, without holding a huge font's groups. Refused on a terminal,
# and -o into a folder that cannot take it leaves nothing behind.
#
#   png_out_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
need_tools script
pil_py=$(find_pil_python) || die_missing python3-pil

# The sample as a sheet 16 cells across, and as the bytes themselves.
$py "$examples/drawing.py" sheet "$examples/font8x8.txt" 16 >"$tmp/sheet.pbm"
$py - "$tmp/sheet.pbm" >"$tmp/sheet.xbm" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
w, h = (int(v) for v in lines[1].split())
rows = lines[2:2 + h]
vals = []
for r in rows:
    for b in range(0, w, 8):
        vals.append("0x%02x" % sum(1 << i for i, p in enumerate(r[b:b + 8]) if p == "1"))
print("#define sheet_width %d\n#define sheet_height %d\nstatic char sheet_bits[] = {" % (w, h))
print(",\n".join(", ".join(vals[i:i + 12]) for i in range(0, len(vals), 12)) + "};")
PY
"$bin" -q --binary "$examples/font32.xbm" 32 >"$tmp/font.ch8"
# A font of one short group.
printf '#define a_width 8\n#define a_height 3\nstatic char a_bits[] = {\n0x01, 0x02, 0x04 };\n' >"$tmp/short.xbm"

# check_sheet NAME MODE FIRST: $tmp/NAME.png against $tmp/NAME.bytes (the
# groups, a byte a row, the leftmost pixel the high bit): 16 cells across
# (fewer where there are fewer groups), black ink on white paper, paper
# past the groups; Title and Comment name the font and the codes.
check_sheet() {
	"$pil_py" - "$tmp/$1.png" "$tmp/$1.bytes" "$2" "$3" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1])
data = open(sys.argv[2], "rb").read()
mode, first = int(sys.argv[3]), int(sys.argv[4])
step = 6 if mode == 64 else 8
groups = -(-len(data) // step)
across = min(groups, 16)
want_size = (across * 8, -(-groups // 16) * step)
bad = []
# The file is the PNG alone: nothing before its signature or after IEND.
raw = open(sys.argv[1], "rb").read()
if not raw.startswith(b"\x89PNG\r\n\x1a\n") or not raw.endswith(b"\0\0\0\0IEND\xaeB`\x82"):
    bad.append("more than the PNG: begins %r, ends %r" % (raw[:8], raw[-12:]))
if img.size != want_size:
    bad.append("size %s, not %s" % (img.size, want_size))
grey = img.convert("L")
for g in range(-(-groups // 16) * 16 if groups > 16 else groups):
    for y in range(step):
        i = g * step + y
        v = data[i] if i < len(data) else 0
        for x in range(8):
            px = grey.getpixel(((g % 16) * 8 + x, (g // 16) * step + y))
            if (px < 128) != bool(v & 0x80 >> x):
                bad.append("group %d row %d pixel %d" % (g, y, x))
per = 2 if mode == 64 else 1
last = first + groups * per - 1
note = "codes %d to %d, mode %d" % (first, last, mode)
for key, text in (("fontdefb sheet", note), ("Comment", "fontdefb sheet: " + note)):
    if img.info.get(key) != text:
        bad.append("%s %r, not %r" % (key, img.info.get(key), text))
if not img.info.get("Title"):
    bad.append("no Title")
print("\n".join(bad[:5]))
PY
}

# The table: NAME MODE FIRST OPTIONS FONT. FIRST is the first code written.
while read -r name mode first options font; do
	font=${font/EXAMPLES/$examples}
	font=${font/TMP/$tmp}
	"$bin" -q --binary ${options//,/ } "$font" "$mode" >"$tmp/$name.bytes" || { fail "$name: --binary failed"; continue; }
	capture "$name" "$bin" -q --png ${options//,/ } -o "$tmp/$name.png" "$font" "$mode"
	expect_status 0
	expect_stdout /dev/null
	expect_messages
	wrong=$(check_sheet "$name" "$mode" "$first")
	[ -z "$wrong" ] || fail "$name: the sheet differs: $wrong"
	# Read back as the sheet its text names, with or without --grid and
	# --first, whatever --cell says: the same bytes, and paper for the
	# rest of a short last group, not for the cells that pad the last row.
	"$py" - "$tmp/$name.bytes" "$mode" >"$tmp/$name.padded" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
step = 6 if sys.argv[2] == "64" else 8
sys.stdout.buffer.write(data + bytes(-len(data) % step))
PY
	# (An inverted font is mostly ink, and told so.)
	quiet=
	[ "${name%-inv}" = "$name" ] || quiet=-q
	for back in "" "--grid --first $first" "--grid --cell 9x9"; do
		capture "$name-back-${back//[ -]/}" "$bin" $quiet $back --binary "$tmp/$name.png" "$mode"
		expect_status 0
		expect_stdout "$tmp/$name.padded"
		expect_messages
	done
done <<'TABLE'
col32-1      32 65  --codes,65-65            EXAMPLES/font32.xbm
col32-15     32 0   --codes,0-14             EXAMPLES/font32.xbm
col32-16     32 16  --codes,16-31            EXAMPLES/font32.xbm
col32-17     32 33  --codes,33-49            EXAMPLES/font32.xbm
col32-96     32 32  --codes,32-127           EXAMPLES/font32.xbm
col32-inv    32 32  --codes,32-127,--invert  EXAMPLES/font32.xbm
col64-1      64 32  --codes,32-33            EXAMPLES/font64.xbm
col64-15     64 40  --codes,40-69            EXAMPLES/font64.xbm
col64-16     64 32  --codes,32-63            EXAMPLES/font64.xbm
col64-17     64 32  --codes,32-65            EXAMPLES/font64.xbm
col64-all    64 32  -q                       EXAMPLES/font64.xbm
col64-odd    64 32  --codes,33-33            EXAMPLES/font64.xbm
sheet32-17   32 64  --grid,--codes,64-80     TMP/sheet.xbm
sheet32-inv  32 0   --grid,--invert          TMP/sheet.xbm
png32-96     32 32  --codes,32-127           EXAMPLES/font32.png
raw32-96     32 64  --raw,--first,32,--codes,64-159 TMP/font.ch8
short32      32 0   --codes,0-0              TMP/short.xbm
TABLE


# A font file: its lookup of codes, and its name and codes in the text.
lat=/usr/share/consolefonts/Lat15-VGA8.psf.gz
if [ -e "$lat" ]; then
	"$bin" -q --binary "$lat" 32 >"$tmp/lat.bytes"
	capture lat "$bin" -q --png -o "$tmp/lat.png" "$lat" 32
	expect_status 0
	wrong=$(check_sheet lat 32 32)
	[ -z "$wrong" ] || fail "lat: the sheet differs: $wrong"
	title=$("$pil_py" -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).info["Title"])' "$tmp/lat.png")
	[ "$title" = Lat15_VGA8 ] || fail "lat: Title is '$title'"
fi
# From standard input the font is named font.
"$bin" -q --png - 32 <"$examples/font32.xbm" >"$tmp/stdin.png"
title=$("$pil_py" -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).info["Title"])' "$tmp/stdin.png")
[ "$title" = font ] || fail "stdin: Title is '$title'"

# Codes past 255, from a BDF font of kana codes 12354 to 12450 drawn here
# from random pixels, filling their cells (8 x 8 for mode 32, 4 x 6 for
# mode 64, which lacks 12451 and leaves it blank): the sheet is read back
# by its text alone to the bytes the font converts to, --first moving only
# the names and --codes counted from the sheet's own first code. Then the
# sheet as an editor saves it, its Comment alone kept (Pillow), reads the
# same; with an older sheet's Comment it is a plain image, read as before
# with --grid and --first; read in the other mode it is refused.
"$pil_py" - "$tmp" <<'PY'
import random, sys
from PIL import Image
tmp = sys.argv[1]
rnd = random.Random(12354)
for name, w, h in (("kana8", 8, 8), ("kana4", 4, 6)):
    out = ["STARTFONT 2.1", "FONT -test-%s" % name, "SIZE %d 75 75" % h, "FONTBOUNDINGBOX %d %d 0 0" % (w, h),
           "STARTPROPERTIES 4", "FONT_ASCENT %d" % h, "FONT_DESCENT 0", 'CHARSET_REGISTRY "ISO10646"',
           'CHARSET_ENCODING "1"', "ENDPROPERTIES", "CHARS 97"]
    for code in range(12354, 12451):
        # Ink in each corner, so that every glyph spans its whole cell.
        rows = [rnd.randrange(1 << w) | (1 << (w - 1)) | 1 if y in (0, h - 1) else rnd.randrange(1 << w)
                for y in range(h)]
        out += ["STARTCHAR k%d" % code, "ENCODING %d" % code, "SWIDTH 500 0", "DWIDTH %d 0" % w,
                "BBX %d %d 0 0" % (w, h), "BITMAP"] + ["%02X" % (r << (8 - w)) for r in rows] + ["ENDCHAR"]
    open("%s/%s.bdf" % (tmp, name), "w").write("\n".join(out + ["ENDFONT", ""]))
PY
while read -r name mode font last; do
	codes=12354-$last
	"$bin" -q --binary --codes "$codes" "$tmp/$font.bdf" "$mode" >"$tmp/$name.bytes" ||
		{ fail "$name: --binary failed"; continue; }
	[ "$(wc -c <"$tmp/$name.bytes")" -eq $((mode == 64 ? 294 : 776)) ] ||
		fail "$name: the font gave $(wc -c <"$tmp/$name.bytes") bytes"
	capture "$name" "$bin" -q --png --codes "$codes" -o "$tmp/$name.png" "$tmp/$font.bdf" "$mode"
	expect_status 0
	wrong=$(check_sheet "$name" "$mode" 12354)
	[ -z "$wrong" ] || fail "$name: the sheet differs: $wrong"
	"$pil_py" - "$tmp/$name.png" "$tmp/$name-comment.png" "$tmp/$name-old.png" <<'PY'
import sys
from PIL import Image, PngImagePlugin
img = Image.open(sys.argv[1])
for out, comment in ((sys.argv[2], img.info["Comment"]),
                     (sys.argv[3], img.info["Comment"].replace("fontdefb sheet: ", "fontdefb: "))):
    info = PngImagePlugin.PngInfo()
    info.add_text("Comment", comment)
    img.save(out, pnginfo=info)
PY
	for png in "$name.png" "$name-comment.png"; do
		capture "$png" "$bin" --binary "$tmp/$png" "$mode"
		expect_status 0
		expect_stdout "$tmp/$name.bytes"
		expect_messages
	done
	# --codes counted from the sheet's first code: 12446 is the 93rd
	# character, in the 47th pair.
	step=$((mode == 64 ? 6 : 8)) at=$((mode == 64 ? 46 : 92))
	tail -c +$((at * step + 1)) "$tmp/$name.bytes" | head -c $step >"$tmp/$name.one"
	capture "$name-codes" "$bin" --binary --codes 12446-12446 "$tmp/$name-comment.png" "$mode"
	expect_status 0
	expect_stdout "$tmp/$name.one"
	expect_messages
	# Past the sheet's last code, --codes is told: the paper cells after
	# it in its last row hold no codes.
	tail -c +$((at * step + 1)) "$tmp/$name.bytes" >"$tmp/$name.rest"
	capture "$name-past" "$bin" --binary --codes 12446-12460 "$tmp/$name.png" "$mode"
	expect_status 0
	expect_stdout "$tmp/$name.rest"
	expect_messages "$tmp/$name.png: warning: --codes 12446-12460 reaches past the image, which holds codes 12354 to $last: if the font starts at the space, give --first 32"
	# An explicit --first names the codes, and the same bytes are written.
	capture "$name-first" "$bin" --draw --first 7 "$tmp/$name.png" "$mode"
	expect_status 0
	expect_messages
	names=$(grep -c '^; ' "$tmp/$name-first.out")
	first=$(grep -m1 '^; ' "$tmp/$name-first.out")
	[ "$names" -eq $((mode == 64 ? 49 : 97)) ] && [ "$first" = "; 7" -o "$first" = "; 7 8" ] ||
		fail "$name-first: $names name lines, the first '$first'"
	# The older Comment: a plain image, its cells counted from --first.
	"$py" - "$tmp/$name.bytes" "$mode" >"$tmp/$name.cells" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
step = 6 if sys.argv[2] == "64" else 8
sys.stdout.buffer.write(data + bytes(-(-len(data) // (16 * step)) * 16 * step - len(data)))
PY
	capture "$name-old" "$bin" --grid --first 12354 --binary "$tmp/$name-old.png" "$mode"
	expect_status 0
	expect_stdout "$tmp/$name.cells"
	expect_messages
	other=$((mode == 64 ? 32 : 64))
	for png in "$name.png" "$name-comment.png"; do
		for grid in "" --grid; do
			capture "$png-$other$grid" "$bin" $grid "$tmp/$png" $other
			expect_status 1
			expect_stdout /dev/null
			expect_messages "$tmp/$png: this sheet is drawn in mode $mode, as its text says: convert it in mode $mode"
		done
	done
done <<'TABLE'
kana32  32 kana8 12450
kana64  64 kana4 12451
TABLE

# A sheet one group past the PNG reader's 16 M pixels is refused, naming
# the font, and -o FILE keeps what it held: no sheet cut to the limit. The
# largest it takes is written.
"$py" -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 8192 + bytes(8))' >"$tmp/over.ch8"
echo kept >"$tmp/over.png"
capture over "$bin" -q --raw --png -o "$tmp/over.png" "$tmp/over.ch8" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/over.ch8: the PNG sheet would be 128 x 131080 pixels, 262145 groups; the PNG reader reads at most 1000000 pixels a side and 16 M pixels in all"
[ "$(cat "$tmp/over.png")" = kept ] || fail "over: $tmp/over.png changed"
head -c $((8 << 18)) "$tmp/over.ch8" >"$tmp/most.ch8"
capture most "$bin" -q --raw --png -o "$tmp/most.png" "$tmp/most.ch8" 32
expect_status 0
expect_messages
size=$("$pil_py" -c 'import sys; from PIL import Image; print("%d %d" % Image.open(sys.argv[1]).size)' "$tmp/most.png")
[ "$size" = "128 131072" ] || fail "most: the sheet is $size"
# A font far past it (24 M characters, read from a pipe) is refused
# without holding its groups: the peak memory stays within a few MiB of
# the small sample's. The sanitizers' own memory hides the tool's.
if [ -z "${FONTDEFB_SANITIZED:-}" ]; then
	gnu_time=$(find_time) || die_missing "GNU time"
	"$gnu_time" -f %M -o "$tmp/peak" "$bin" -q --png -o "$tmp/small.png" "$examples/font32.xbm" 32
	small=$(tail -1 "$tmp/peak")
	"$gnu_time" -f %M -o "$tmp/peak" "$bin" -q --png -o "$tmp/huge.png" - 32 >"$tmp/huge.out" 2>"$tmp/huge.err" < <(
		"$py" -c '
import sys
n = 24 << 20
w = sys.stdout.write
w("#define f_width 8\n#define f_height %d\nstatic char f_bits[] = {\n" % n)
line = "0x18," * 4096 + "\n"
for i in range(n // 4096):
    w(line)
w("};\n")')
	peak=$(tail -1 "$tmp/peak")
	grep -q '^standard input: the PNG sheet would be ' "$tmp/huge.err" || fail "huge: not refused: $(head -c 300 "$tmp/huge.err")"
	[ ! -e "$tmp/huge.png" ] || fail "huge: wrote $tmp/huge.png"
	[ "$peak" -le $((small + 8192)) ] || fail "huge: peak memory $peak KiB, $small KiB for the sample"
fi

# Not to a terminal (script gives the run one), and not with --binary or
# --draw; -o into a folder that cannot take the temporary leaves nothing.
for out in "" "-o /dev/tty"; do
	script -qec "$bin --png $out $examples/font32.xbm 32" /dev/null </dev/null | tr -d '\r' >"$tmp/tty.err"
	grep -q ': a PNG image to a terminal; use -o FILE or a redirect$' "$tmp/tty.err" ||
		fail "tty $out: not refused: $(head -c 200 "$tmp/tty.err")"
done
for other in --binary --draw; do
	capture "png$other" "$bin" --png "$other" "$examples/font32.xbm" 32
	expect_status 1
	expect_stdout /dev/null
	grep -q "^$bin: --png and $other do not go together" "$tmp/png$other.err" || fail "png$other: not a usage error"
done
# A sheet past the PNG reader's limits is refused with its true size,
# and nothing is written.
head -c $((3 << 20)) /dev/zero >"$tmp/big.bin"
capture big "$bin" --raw --png -o "$tmp/big.png" "$tmp/big.bin" 32
expect_status 1
expect_messages "$tmp/big.bin: the PNG sheet would be 128 x 196608 pixels, 393216 groups; the PNG reader reads at most 1000000 pixels a side and 16 M pixels in all"
[ ! -e "$tmp/big.png" ] || fail "big: big.png written"

# A folder whose files can hold nothing (a file size limit of 0), and
# one that is not there.
mkdir "$tmp/full"
echo kept >"$tmp/full/s.png"
capture full sh -c "trap '' XFSZ; ulimit -f 0; exec \"\$0\" --png -o \"\$1\" \"\$2\" 32" "$bin" "$tmp/full/s.png" \
	"$examples/font32.xbm"
expect_status 1
[ "$(ls -A "$tmp/full")" = s.png ] || fail "full: left $(ls -A "$tmp/full")"
[ "$(cat "$tmp/full/s.png")" = kept ] || fail "full: s.png changed"
capture missing "$bin" --png -o "$tmp/no-such-folder/s.png" "$examples/font32.xbm" 32
expect_status 1
[ ! -e "$tmp/no-such-folder" ] || fail "missing: the folder was made"

finish "PNG sheets drawn as the bytes are, read back by --grid"
