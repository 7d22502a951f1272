#!/bin/bash
# The sample fonts drawn as an image and saved as XBM by real writers:
# ImageMagick, netpbm, Pillow and X11's atobm (with and without a hot
# spot), some of them under names that hold _width and _height. Each file
# is converted in its mode, silently, and assembled, and the bytes must be
# the drawing's.
#
#   writers_test.sh BINARY EXAMPLES_DIR
#
# The writers differ in hex case, in where the closing brace goes, in a
# blank line or hot-spot lines before the array, and Pillow's set bit is a
# white pixel, so its image is inverted before it is saved.
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as pbmtoxbm atobm
convert=$(find_convert) || die_missing ImageMagick
pil_py=$(find_pil_python) || die_missing python3-pil
for font in 32:font8x8 64:font4x6; do
	draw_sample "$font"
	# atobm reads the picture as text: '.' clear, '#' set.
	tail -n +3 "$tmp/font$mode.pbm" | tr 01 .# >"$tmp/font$mode.txt"

	# A writer that fails is a failure, and its file, if any, is tried all
	# the same.
	"$convert" "$tmp/font$mode.pbm" "$tmp/im$mode.out.xbm" || fail "imagemagick$mode: convert failed"
	expect_font_bytes imagemagick$mode $mode "$want" <"$tmp/im$mode.out.xbm"
	pbmtoxbm "$tmp/font$mode.pbm" >"$tmp/netpbm$mode.out.xbm" || fail "netpbm$mode: pbmtoxbm failed"
	expect_font_bytes netpbm$mode $mode "$want" <"$tmp/netpbm$mode.out.xbm"
	"$pil_py" - "$tmp/font$mode.pbm" "$tmp/pil$mode.out.xbm" <<'PY' || fail "pillow$mode: Pillow failed"
import sys
from PIL import Image
Image.open(sys.argv[1]).convert("1").save(sys.argv[2])
PY
	opts=--invert expect_font_bytes pillow$mode $mode "$want" <"$tmp/pil$mode.out.xbm"
	atobm -chars .# -name font <"$tmp/font$mode.txt" >"$tmp/atobm$mode.out.xbm" || fail "atobm$mode: atobm failed"
	expect_font_bytes atobm$mode $mode "$want" <"$tmp/atobm$mode.out.xbm"
	atobm -chars .# -name font -xhot 3 -yhot 4 <"$tmp/font$mode.txt" >"$tmp/atobm-hot$mode.out.xbm" ||
		fail "atobm-hot$mode: atobm failed"
	expect_font_bytes atobm-hot$mode $mode "$want" <"$tmp/atobm-hot$mode.out.xbm"
	# ImageMagick and netpbm name the identifiers after the file (netpbm
	# only when given its name), so these hold _height and _width twice.
	for f in x_height two_width; do
		dir=$tmp/$f$mode
		mkdir -p "$dir/im" "$dir/netpbm" && cp "$tmp/font$mode.pbm" "$dir/$f.pbm"
		"$convert" "$dir/$f.pbm" "$dir/im/$f.xbm" || fail "imagemagick-$f$mode: convert failed"
		(cd "$dir" && pbmtoxbm $f.pbm) >"$dir/netpbm/$f.xbm" || fail "netpbm-$f$mode: pbmtoxbm failed"
		for w in im netpbm; do
			grep -q "^#define ${f}_width 8" "$dir/$w/$f.xbm" || fail "$w-$f$mode: no ${f}_width in the file"
			expect_font_bytes $w-$f$mode $mode "$want" <"$dir/$w/$f.xbm"
		done
	done
done

finish "every writer's file assembles to the drawing's bytes"
