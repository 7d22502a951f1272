#!/bin/bash
# PNG images of the sample fonts, saved by ImageMagick and Pillow in every
# common form, read straight: each must assemble to the drawing's bytes and
# give the output of its XBM export (the README's ImageMagick recipe, into
# a file of the same name, so that the header names the image alike).
# Then what goes wrong with real files: white on black, a file cut short
# under -o, standard input; and, given SOURCE_DIR, a build without PNG
# support and one that lacks libpng.
#
#   png_saved_test.sh BINARY EXAMPLES_DIR [SOURCE_DIR]
set -u
bin=$1 examples=$2 src=${3:-}
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as readelf
convert=$(find_convert) || die_missing ImageMagick
pil_py=$(find_pil_python) || die_missing python3-pil

# export_xbm PNG XBM: the README's ImageMagick recipe.
export_xbm() {
	"$convert" "$1" -background white -alpha remove -alpha off -grayscale Rec601Luma -threshold 50% "$2"
}

# expect_png NAME MODE WANT: $tmp/png/NAME.png converts in MODE with the
# options in $opts, silently, to source that assembles to the bytes of
# WANT, and to the output of its XBM export.
expect_png() {
	local name=$1 mode=$2 want=$3 png=$tmp/png/$1.png
	capture "$name" "$bin" $opts "$png" "$mode"
	expect_status 0
	expect_messages
	cp "$tmp/$name.out" "$tmp/$name.asm"
	[ "$status" = 0 ] && expect_assembled "$name" "$name" "$want"
	mkdir -p "$tmp/xbm"
	export_xbm "$png" "$tmp/xbm/$name.xbm" || { fail "$name: the export failed"; return; }
	"$bin" $opts "$tmp/xbm/$name.xbm" "$mode" >"$tmp/$name.xbm.out" 2>/dev/null
	compare_files "$name: the output" "$tmp/$name.xbm.out" "$tmp/$name.out"
}

mkdir "$tmp/png"
for font in 32:font8x8 64:font4x6; do
	draw_sample "$font"

	# ImageMagick: grey of 1, 2, 4, 8 and 16 bits, RGB of 8 and 16 bits,
	# RGBA of 16, a palette, interlaced; and in colours, paper (200, 90,
	# 200) and ink (40, 150, 40), whose channels alone would say the
	# opposite.
	p=$tmp/png/im$mode
	"$convert" "$tmp/font$mode.pbm" PNG:"$p-grey1.png" &&
		"$convert" "$tmp/font$mode.pbm" -define png:color-type=0 -depth 8 PNG:"$p-grey8.png" &&
		"$convert" "$tmp/font$mode.pbm" -define png:color-type=0 -define png:bit-depth=2 PNG:"$p-grey2.png" &&
		"$convert" "$tmp/font$mode.pbm" -define png:color-type=0 -define png:bit-depth=4 PNG:"$p-grey4.png" &&
		"$convert" "$tmp/font$mode.pbm" -define png:color-type=0 -define png:bit-depth=16 PNG:"$p-grey16.png" &&
		"$convert" "$tmp/font$mode.pbm" -alpha set -type TrueColorAlpha -depth 16 PNG64:"$p-rgba16.png" &&
		"$convert" "$tmp/font$mode.pbm" -type TrueColor PNG24:"$p-rgb.png" &&
		"$convert" "$tmp/font$mode.pbm" -type TrueColor -depth 16 PNG48:"$p-rgb16.png" &&
		"$convert" "$tmp/font$mode.pbm" -interlace PNG PNG:"$p-interlaced.png" &&
		"$convert" "$tmp/font$mode.pbm" -fill 'rgb(40,150,40)' -opaque black -fill 'rgb(200,90,200)' \
			-opaque white -type TrueColor PNG24:"$p-shaded.png" &&
		"$convert" "$p-shaded.png" PNG8:"$p-palette.png" ||
		fail "imagemagick$mode: convert failed"
	for form in grey1 grey2 grey4 grey8 grey16 rgb rgb16 rgba16 interlaced shaded palette; do
		expect_png im$mode-$form $mode "$want"
	done

	# Pillow: ink on a transparent background (which an export that does
	# not lay it on white makes solid ink), grey with alpha, a palette with
	# a transparent entry, and mode "1".
	"$pil_py" - "$tmp/font$mode.pbm" "$tmp/png/pil$mode" <<'PY' || fail "pillow$mode: Pillow failed"
import sys
from PIL import Image
font = Image.open(sys.argv[1]).convert("L")
ink = font.point(lambda v: 255 if v < 128 else 0)
rgba = Image.new("RGBA", font.size, (0, 0, 0, 0))
rgba.paste((0, 0, 0, 255), mask=ink)
rgba.save(sys.argv[2] + "-rgba.png")
la = Image.new("LA", font.size, (0, 0))
la.paste((30, 255), mask=ink)
la.save(sys.argv[2] + "-la.png")
pal = Image.new("P", font.size, 0)
pal.putpalette([0, 0, 0, 0, 0, 128])
pal.paste(1, mask=ink)
pal.save(sys.argv[2] + "-palette.png", transparency=0)
font.convert("1", dither=Image.Dither.NONE).save(sys.argv[2] + "-1.png")
PY
	for form in rgba la palette 1; do
		expect_png pil$mode-$form $mode "$want"
	done
done

# Drawn white on black: told to use --invert, with which it is the font.
"$convert" "$tmp/font32.pbm" -negate PNG:"$tmp/png/negative.png" || fail "negative: convert failed"
capture negative "$bin" "$tmp/png/negative.png" 32
expect_status 0
expect_messages_match "^$tmp/png/negative.png: warning: [0-9]+% of the pixels are ink: the font is likely drawn white on black, so convert it with --invert\$"
capture negative-inverted "$bin" --invert "$tmp/png/negative.png" 32
expect_status 0
expect_messages
cp "$tmp/negative-inverted.out" "$tmp/negative-inverted.asm"
expect_assembled negative-inverted negative-inverted "$tmp/font32.bytes"

# Soft edges and transparent entries: a transparent RGBA drawing whose
# pixels take every alpha and colour, and a palette with transparent and
# half-transparent entries, read by the one rule, worked out here from the
# RGBA pixels: alpha below 128 is paper, else ink where the grey,
# (299 R + 587 G + 114 B) / 1000 rounded, is below 128.
"$pil_py" - "$tmp/png" <<'PY' || fail "soft: Pillow failed"
import random, sys
from PIL import Image
rnd = random.Random(7)
soft = Image.new("RGBA", (8, 256))
soft.putdata([tuple(rnd.randrange(256) for _ in range(4)) for _ in range(8 * 256)])
soft.save(sys.argv[1] + "/soft.png")
pal = Image.new("P", (8, 256))
pal.putpalette([rnd.randrange(256) for _ in range(3 * 16)])
pal.putdata([rnd.randrange(16) for _ in range(8 * 256)])
pal.save(sys.argv[1] + "/alpha-palette.png", transparency=bytes([0, 60, 127, 128, 200] + [255] * 11))
for name in ("soft", "alpha-palette"):
    img = Image.open("%s/%s.png" % (sys.argv[1], name)).convert("RGBA")
    px = list(img.getdata())
    ink = [a >= 128 and (299 * r + 587 * g + 114 * b + 500) // 1000 < 128 for r, g, b, a in px]
    rows = ["0x%02x," % sum(1 << x for x in range(8) if ink[y * 8 + x]) for y in range(img.height)]
    open("%s/%s.xbm" % (sys.argv[1], name), "w").write(
        "#define %s_width 8\n#define %s_height %d\nstatic char %s_bits[] = {\n%s\n};\n"
        % (name, name, img.height, name, "\n".join(rows)))
PY
for name in soft alpha-palette; do
	capture $name "$bin" -q "$tmp/png/$name.png" 32
	expect_status 0
	"$bin" -q "$tmp/png/$name.xbm" 32 | tail -n +4 >"$tmp/$name.want"
	tail -n +4 "$tmp/$name.out" | compare_files "$name: the DEFB lines" "$tmp/$name.want" -
done

# A file cut short inside its image data: libpng's reason, status 1,
# and -o leaves its file as it was.
png=$tmp/png/im32-grey1.png
head -c $(($(stat -c %s "$png") / 2)) "$png" >"$tmp/png/cut.png"
echo old >"$tmp/keep.asm"
capture cut "$bin" -o "$tmp/keep.asm" "$tmp/png/cut.png" 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^$tmp/png/cut.png: not a valid PNG image: "
[ "$(cat "$tmp/keep.asm")" = old ] || fail "cut: -o did not leave its file as it was"

# From standard input, a pipe: the image is named after "standard input".
"$bin" "$png" 32 | tail -n +4 >"$tmp/body.want"
capture stdin sh -c 'cat "$1" | "$2" - 32' sh "$png" "$bin"
expect_status 0
expect_messages
head -1 "$tmp/stdin.out" | grep -qx ';#define font_width 8' || fail "stdin: header $(head -1 "$tmp/stdin.out")"
tail -n +4 "$tmp/stdin.out" | compare_files "stdin: the DEFB lines" "$tmp/body.want" -

# A tall image, of many blocks of rows: 8 x 16000 pixels (Debian's
# ImageMagick policy reads no more than 16K rows), through the export too.
"$pil_py" - "$tmp/png/tall.png" <<'PY' || fail "tall: Pillow failed"
import random, sys
from PIL import Image
random.seed(7)
im = Image.new("L", (8, 16000), 255)
for _ in range(30000):
    im.putpixel((random.randrange(8), random.randrange(16000)), 0)
im.save(sys.argv[1])
PY
capture tall "$bin" "$tmp/png/tall.png" 32
expect_status 0
expect_messages
export_xbm "$tmp/png/tall.png" "$tmp/xbm/tall.xbm" && "$bin" "$tmp/xbm/tall.xbm" 32 >"$tmp/tall.xbm.out" 2>/dev/null
compare_files "tall: the output" "$tmp/tall.xbm.out" "$tmp/tall.out"
# Cut in its image data, which libpng reads 8 KiB at a time: on standard
# output the rows before the cut stand, the start of the whole file's
# (by the same name, which the header gives).
mkdir "$tmp/cut"
head -c $(($(stat -c %s "$tmp/png/tall.png") / 2)) "$tmp/png/tall.png" >"$tmp/cut/tall.png"
capture tall-cut "$bin" "$tmp/cut/tall.png" 32
expect_status 1
expect_stdout_prefix "$tmp/tall.out"
expect_messages "$tmp/cut/tall.png: not a valid PNG image: Read Error"
# With -o, the rows written before the cut go with the run: FILE is left
# as it was.
capture tall-cut-o "$bin" -o "$tmp/keep.asm" "$tmp/cut/tall.png" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/cut/tall.png: not a valid PNG image: Read Error"
[ "$(cat "$tmp/keep.asm")" = old ] || fail "tall-cut-o: -o did not leave its file as it was"

# libpng is loaded when a PNG is read, not with the tool: the dynamic
# loader's own log (LD_DEBUG) names each library it loads.
readelf -d "$bin" | grep -q 'NEEDED.*libpng' && fail "the tool links libpng"
LD_DEBUG=libs "$bin" "$examples/font32.xbm" 32 2>&1 >/dev/null | grep -q 'calling init: .*libpng' &&
	fail "an XBM run loads libpng"
LD_DEBUG=libs "$bin" "$png" 32 2>&1 >/dev/null | grep -q 'calling init: .*libpng' ||
	fail "a PNG run does not load libpng"
# A libpng that lacks a call the tool makes (zlib under libpng's name,
# first on the loader's path) or that cannot be loaded at all (a program
# under its name) fails a PNG run, saying what is wrong.
mkdir "$tmp/lib-no-calls" "$tmp/lib-program"
cp "$(ldd "$bin" | awk '/libz\.so/ { print $3 }')" "$tmp/lib-no-calls/libpng16.so.16"
cp "$(type -P true)" "$tmp/lib-program/libpng16.so.16"
capture libpng-no-calls env LD_LIBRARY_PATH="$tmp/lib-no-calls" "$bin" "$png" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$png: libpng cannot be loaded: it has no png_create_read_struct"
capture libpng-program env LD_LIBRARY_PATH="$tmp/lib-program" "$bin" "$png" 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^$png: libpng cannot be loaded: .*libpng16\.so\.16: "

# Built without PNG support: a PNG is refused, saying so, and XBM reads as
# before, and --png is refused; built with it where libpng is missing,
# configure stops, saying what to install.
if [ -n "$src" ]; then
	cmake -S "$src" -B "$tmp/nopng" -DFONTDEFB_PNG=OFF -DFONTDEFB_TESTS=OFF >"$tmp/nopng.log" 2>&1 &&
		cmake --build "$tmp/nopng" --target fontdefb -j 4 >>"$tmp/nopng.log" 2>&1 ||
		{ tail -20 "$tmp/nopng.log"; die "the build without PNG support failed"; }
	nopng=$tmp/nopng/fontdefb
	capture nopng-png "$nopng" "$png" 32
	expect_status 1
	expect_stdout /dev/null
	expect_messages "$png: this fontdefb was built without PNG support"
	# Nor does it write one: --png is refused before the font is read,
	# with -o FILE too, which is not made.
	capture nopng-out "$nopng" --png -o "$tmp/nopng.png" "$examples/font32.xbm" 32
	expect_status 1
	expect_stdout /dev/null
	expect_messages "$nopng: this fontdefb was built without PNG support, so it writes no PNG image"
	[ ! -e "$tmp/nopng.png" ] || fail "nopng-out: made $tmp/nopng.png"
	capture nopng-xbm "$nopng" "$examples/font32.xbm" 32
	expect_status 0
	expect_messages
	"$bin" "$examples/font32.xbm" 32 >"$tmp/xbm.want"
	expect_stdout "$tmp/xbm.want"
	readelf -d "$nopng" | grep -q 'NEEDED.*libpng' && fail "nopng: the tool links libpng"

	capture no-libpng cmake -S "$src" -B "$tmp/no-libpng" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DFONTDEFB_TESTS=OFF
	expect_status 1
	tr -s ' \n' ' ' <"$tmp/no-libpng.err" |
		grep -qF "PNG input needs libpng, which was not found: install it (Debian: libpng-dev), or configure with -DFONTDEFB_PNG=OFF to read XBM only." ||
		{ fail "no-libpng: configure did not say what to install"; tail -5 "$tmp/no-libpng.err"; }
fi

finish "PNG images read as their XBM exports; built without libpng, a PNG is refused"
