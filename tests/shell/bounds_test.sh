#!/bin/bash
# Files made to claim far more than they hold, each a few KiB to a MiB on
# disk (the font files FreeType reads made by crafted_fonts.py): each run stays inside the tool's limits, under a virtual memory
# limit a little above its budget (256 MiB beyond the input's bytes, the
# input at most 64 MiB) and a timeout that only guards against a hang.
# Each fails with its message and nothing on standard output, or, where
# the file is a font the tool draws, draws it.
#
#   bounds_test.sh BINARY
#
# FONTDEFB_SANITIZED set: the sanitizers' own memory passes any such
# limit, so none is set.
set -u
bin=$1
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/../../scripts/tools.sh"
need_tools python3 gzip
fpy=$(find_fonttools_python) || die_missing python3-fonttools
crafted=$(cd "$(dirname "$0")" && pwd)/crafted_fonts.py

# The files, built small here.
cd "$tmp" || die "no scratch folder"
python3 - <<'PY' || die "the crafted files were not made"
import gzip, os, struct, zlib

def chunk(kind, data, length=None):
    n = len(data) if length is None else length
    return struct.pack(">I", n) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

# A PNG whose text chunk's length claims 2 GiB - 1 bytes.
ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 1, 0, 0, 0, 0))
open("text.png", "wb").write(b"\x89PNG\r\n\x1a\n" + ihdr + chunk(b"tEXt", b"Comment\0" + b"x" * 100, 0x7fffffff))

def psf2(height, row, count, glyphs, table):
    head = b"\x72\xb5\x4a\x86" + struct.pack("<7I", 0, 32, 1, count, height * row, height, row * 8)
    return head + glyphs + table

# A PSF 2 of one glyph 63 MiB wide and 8 rows high, its one ink pixel at
# the far right of its top row, listed by its table for every code up to
# U+FFFF but the surrogates: each code scanned it again.
row = (63 << 20) // 8
glyph = bytearray(8 * row)
glyph[row - 1] = 1
codes = b"".join(chr(c).encode() for c in range(0x10000) if not 0xd800 <= c < 0xe000)
with gzip.open("wide.psf.gz", "wb", 6) as f:
    f.write(psf2(8, row, 1, bytes(glyph), codes + b"\xff"))

# A PSF 2 of one glyph whose table lists U+0041 60 Mi times, and the
# same listing it once: only a code point's first listing is kept.
ink = b"\x80" + bytes(7)
with gzip.open("repeats.psf.gz", "wb", 6) as f:
    f.write(psf2(8, 1, 1, ink, b"A" * (60 << 20) + b"\xff"))
os.mkdir("once")
open("once/repeats.psf", "wb").write(psf2(8, 1, 1, ink, b"A\xff"))

# A PSF 2 whose table gives U+007F overlong, as c1 bf.
open("overlong.psf", "wb").write(psf2(8, 1, 1, bytes(8), b"\xc1\xbf\xff"))
PY
"$fpy" "$crafted" . || die "the crafted font files were not made"
# gzip'd XBM text that inflates to 1 GiB and a byte, one past the most: a
# member of its header and blanks, 1 MiB in all, then 1023 members of 1 MiB
# of blanks (a member doubled ten times, less one) and one of a blank.
header=$(printf '#define a_width 8\n#define a_height 8\nstatic char a_bits[] = {\n.')
header=${header%.}
{ printf '%s' "$header" && head -c $(((1 << 20) - ${#header})) /dev/zero | tr '\0' ' '; } | gzip >blanks.xbm.gz
head -c $((1 << 20)) /dev/zero | tr '\0' ' ' | gzip >blank.gz
for i in 1 2 3 4 5 6 7 8 9 10; do cat blank.gz blank.gz >twice.gz && mv twice.gz blank.gz; done
head -c $(($(stat -c %s blank.gz) / 1024 * 1023)) blank.gz >>blanks.xbm.gz
printf ' ' | gzip >>blanks.xbm.gz

# bounded NAME ARG...: runs the tool as run NAME under the limits.
limit_kib=$(((256 + 64 + 32) << 10))
bounded() {
	local name=$1
	shift
	if [ -n "${FONTDEFB_SANITIZED:-}" ]; then
		capture "$name" timeout 60 "$bin" "$@" </dev/null
	else
		capture "$name" bash -c 'ulimit -v "$0" && exec timeout 60 "$@"' "$limit_kib" "$bin" "$@" </dev/null
	fi
}

# NAME | ARGUMENTS | MESSAGE: each fails with status 1, the message and
# no output.
while IFS='|' read -r name args message; do
	name=${name// /} message=${message# }
	# shellcheck disable=SC2086
	bounded "$name" $args
	expect_status 1
	expect_messages "$message"
	expect_stdout /dev/null
done <<'EOF'
png-text    | text.png 32                     | text.png: not a valid PNG image: tEXt: chunk data is too large
overlong    | overlong.psf 32                 | overlong.psf: not a valid font file: the Unicode table holds a code point that is not UTF-8
inflated    | -o blanks.asm blanks.xbm.gz 32  | blanks.xbm.gz: the gzip'd file inflates past 1 GiB, the most fontdefb reads
box-design  | box.ttf 32                      | box.ttf: a character of this font is 2000 x 2000 pixels at 1 pixel an em; fontdefb draws characters of at most 256 x 256
box-size    | --size 16 box.ttf 32            | box.ttf: a character of this font is 32000 x 32000 pixels at 16 pixels an em; fontdefb draws characters of at most 256 x 256
tall        | --size 16 tall.ttf 64           | tall.ttf: a character of this font is 16 x 32767 pixels at 16 pixels an em; fontdefb draws characters of at most 256 x 256
sbix        | -o sbix.asm sbix.ttf 32         | sbix.ttf: a character of this font is 32767 x 32767 pixels at 8 pixels an em; fontdefb draws characters of at most 256 x 256
cbdt        | cbdt.ttf 32                     | cbdt.ttf: the characters of codes 32 to 127 hold no ink
bdf-gzip    | huge.bdf.gz 32                  | huge.bdf.gz: reading this font takes more than 256 MiB of memory, the most fontdefb gives it
woff-table  | table.woff 32                   | table.woff: reading this font takes more than 256 MiB of memory, the most fontdefb gives it
woff2-table | table.woff2 32                  | table.woff2: not a valid font file: invalid table
EOF
[ -e blanks.asm ] && fail "inflated: blanks.asm was written"
[ -e sbix.asm ] && fail "sbix: sbix.asm was written"

# The wide glyph is drawn, for every code of the table: cut in each cell.
bounded wide --size 8 --codes 0-65535 wide.psf.gz 32
expect_status 0
expect_messages_match '^wide\.psf\.gz: warning: (63488 characters reach past their 8 x 8 cell and are cut|2048 characters are not in the font and are left blank): '
[ "$(grep -c 'DEFB' "$tmp/wide.out")" = 65536 ] || fail "wide: not a DEFB line for each of the 65536 codes"

# Its table's repeats cost the font no memory: drawn as the one listing.
bounded once --codes 65-65 once/repeats.psf 32
expect_status 0
bounded repeats --codes 65-65 repeats.psf.gz 32
expect_status 0
expect_messages
expect_stdout "$tmp/once.out"

# A character as wide or as tall as the tool draws is drawn, placed by
# the box of its ink, scanned (drawn as a font of its ink alone is); a
# pixel more is refused from its box alone, however little ink it holds.
# A BDF's one character: NAME | WIDTH HEIGHT TOP, its box's top TOP rows
# above the baseline | the pixels of its first row that are ink, from the
# left (the rest blank) | STATUS | MESSAGE.
box_bdf() {
	local bytes=$((($1 + 7) / 8)) i row=
	for ((i = 0; i < bytes; i++)); do
		if ((8 * i + 8 <= $4)); then
			row+=FF
		elif ((8 * i < $4)); then
			row+=$(printf '%02X' $((0xff << (8 - $4 + 8 * i) & 0xff)))
		else
			row+=00
		fi
	done
	printf 'STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX %d %d 0 %d\n' "$1" "$2" $(($3 - $2))
	printf 'STARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n'
	printf 'STARTCHAR a\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX %d %d 0 %d\nBITMAP\n%s\nENDCHAR\nENDFONT\n' \
		"$1" "$2" $(($3 - $2)) "$row"
}
mkdir ink
while IFS='|' read -r name box ink status message; do
	name=${name// /} ink=${ink// /} status=${status// /} message=${message# }
	if [ -z "$message" ]; then
		read -r _ _ top <<<"$box"
		box_bdf "$ink" 1 "$top" "$ink" >"ink/$name.bdf"
		capture "$name-ink" "$bin" --size 8 --codes 65-65 "ink/$name.bdf" 32
	fi
	# shellcheck disable=SC2086
	box_bdf $box "$ink" >"$name.bdf"
	bounded "$name" --size 8 --codes 65-65 "$name.bdf" 32
	expect_status "$status"
	if [ -n "$message" ]; then
		expect_messages "$message"
		[ "$status" = 1 ] && expect_stdout /dev/null
	else
		expect_messages
		expect_stdout "$tmp/$name-ink.out"
	fi
done <<'EOF'
row-256  | 256 1 8  | 256 | 0 | row-256.bdf: warning: 1 character reaches past its 8 x 8 cell and is cut: 65 A
row-257  | 257 1 8  | 257 | 1 | row-257.bdf: a character of this font is 257 x 1 pixels at 8 pixels an em; fontdefb draws characters of at most 256 x 256
left-256 | 256 16 1 | 8   | 0 |
left-257 | 257 1 8  | 8   | 1 | left-257.bdf: a character of this font is 257 x 1 pixels at 8 pixels an em; fontdefb draws characters of at most 256 x 256
top-256  | 8 256 1  | 8   | 0 |
top-257  | 8 257 8  | 8   | 1 | top-257.bdf: a character of this font is 8 x 257 pixels at 8 pixels an em; fontdefb draws characters of at most 256 x 256
EOF
finish
