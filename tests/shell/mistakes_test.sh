#!/bin/bash
# The mistakes users make on the way from a drawing to a font, and what the
# tool tells them: one table of cases, each file made here as a user would
# make it (with ImageMagick, netpbm, Pillow, or by hand). Each case runs
# plainly and again with --strict, which fails exactly the cases that warn.
#
#   mistakes_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
need_tools pbmtoxbm pngtopnm gzip iconv
convert=$(find_convert) || die_missing ImageMagick
pil_py=$(find_pil_python) || die_missing python3-pil

# The tool under the name it has once installed, which its usage lines
# name.
fontdefb() {
	(exec -a fontdefb "$bin" "$@")
}

cd "$tmp" || exit 1
$py "$examples/drawing.py" pbm "$examples/font8x8.txt" >font.pbm
$py "$examples/drawing.py" pbm "$examples/font4x6.txt" >small.pbm
cp "$examples/font32.xbm" font.xbm

# Names that hold _width and _height, as ImageMagick and netpbm name the
# identifiers after the file (pbmtoxbm from its file name).
"$convert" font.pbm -crop 8x1020+0+0 +repage x_height.pbm
"$convert" x_height.pbm im_x_height.xbm && sed 's/im_x_height/x_height/' im_x_height.xbm >x_height.xbm
pbmtoxbm x_height.pbm >nb_x_height.xbm
"$convert" font.pbm -crop 8x512 +append two_width.pbm
"$convert" two_width.pbm two_width.xbm
pbmtoxbm two_width.pbm >nb_two_width.xbm
# 7 pixels wide, drawn white on black.
"$convert" font.pbm -crop 7x1024+0+0 +repage -negate narrow_width.xbm
# A comment line before the definitions, with and without a hot spot;
# two of them push the height out of the header.
sed '1i /* Created with an editor */' font.xbm >comment.xbm
printf '/* Created with an editor */\n#define f_width 8\n#define f_height 1024\n#define f_x_hot 1\n#define f_y_hot 2\n' >comment-hot.xbm
tail -n +3 font.xbm >>comment-hot.xbm
sed '1i /* Created with an editor */\n/* by hand */' font.xbm >pushed.xbm
# One character a pair, 4 pixels wide, in mode 64.
"$convert" small.pbm -crop 4x288+0+0 +repage narrow64.xbm
# Drawings read inverted: black on a transparent background through the
# bare threshold, Pillow's file without --invert, white on black.
"$pil_py" - <<'PY'
from PIL import Image
font = Image.open("font.pbm").convert("L")
ink = Image.new("RGBA", font.size, (0, 0, 0, 255))
paper = Image.new("RGBA", font.size, (0, 0, 0, 0))
Image.composite(paper, ink, font).save("transparent.png")
Image.open("font.pbm").convert("1").save("pillow.xbm")
PY
"$convert" transparent.png -threshold 50% threshold.xbm
"$convert" font.pbm -negate white-on-black.xbm
# Typos inside a literal's piece.
printf '#define t_width 8\n#define t_height 8\nstatic char t_bits[] = {\n' >typo.head
for t in '0x2 2' 0x2g 0x0x1 0x-1; do
	{ cat typo.head; printf '0x01, %s, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08 };\n' "$t"; } >"typo-${t// /_}.xbm"
done
# Nothing to convert.
: >empty.xbm
echo hello >hello.xbm
tr '\n' '\r' <font.xbm >cr.xbm
gzip -c cr.xbm >cr.xbm.gz
# Other kinds of files, as their tools make them.
"$convert" font.pbm png:font.png
"$convert" font.pbm gif:font.gif
"$convert" font.pbm jpeg:font.jpg
"$convert" font.pbm bmp:font.bmp
"$convert" -size 8x8 xc:black pbm:ink.pbm
"$convert" font.pbm -type TrueColor ppm:font.ppm
# A plain (text) PBM is text: read as such, it holds no font data.
"$convert" font.pbm -compress none plain.pbm
gzip -c font.xbm >font.xbm.gz
iconv -f ASCII -t UTF-16 font.xbm >utf16.xbm
printf '\066\004\002\010' >psf1.psf && head -c 2048 /dev/zero >>psf1.psf
printf '\162\265\112\206\000\000\000\000' >psf2.psf

seems='but a font is drawn 8 pixels wide'
pairs='but in mode 64 each byte holds two 4-pixel characters side by side'
ink='[0-9]+% of the pixels are ink: the font is likely drawn white on black, or saved by Pillow'
nokey='warning: no "#define NAME_(width|height) N" on lines 1 to 3, so the (width|height) is not known; .*'
looks='not an XBM text file: it looks like'
# NAME | FILE | MODE | OPTIONS | STATUS | MESSAGES (an extended regular
# expression each line must match; none: silence). A case that warns
# fails under --strict; a silent one passes.
while IFS='|' read -r name file mode options want messages; do
	read -r name <<<"$name"; read -r file <<<"$file"; read -r mode <<<"$mode"
	read -r want <<<"$want"; messages=$(sed 's/^ *//; s/ *$//' <<<"$messages")
	for strict in "" --strict; do
		capture "$name$strict" fontdefb $strict $options $file $mode
		if [ -n "$strict" ] && [ "$want" = 0 ] && [ -n "$messages" ]; then
			expect_status 1
		else
			expect_status "$want"
		fi
		if [ -n "$messages" ]; then
			expect_messages_match "$messages"
		else
			expect_messages
		fi
	done
done <<EOF
x-height-im     | x_height.xbm       | 32 |    | 0 | ^x_height.xbm:2: warning: the image is 1020 rows high, not a multiple of 8: .*make the image 1024 rows high$
x-height-netpbm | nb_x_height.xbm    | 32 |    | 0 | ^nb_x_height.xbm:2: warning: the image is 1020 rows high, not a multiple of 8
two-width-im    | two_width.xbm      | 32 |    | 0 | ^two_width.xbm:1: warning: the image is 16 pixels wide, $seems
two-width-netpbm| nb_two_width.xbm   | 32 |    | 0 | ^nb_two_width.xbm:1: warning: the image is 16 pixels wide, $seems
narrow-width    | narrow_width.xbm   | 32 | -i | 0 |
comment         | comment.xbm        | 32 |    | 0 |
comment-hot     | comment-hot.xbm    | 32 |    | 0 |
pushed          | pushed.xbm         | 32 |    | 0 | ^pushed.xbm: warning: no "#define NAME_height N" on lines 1 to 3, so the height is not known
narrow64        | narrow64.xbm       | 64 |    | 0 | ^narrow64.xbm:1: warning: the image is 4 pixels wide, $pairs
threshold       | threshold.xbm      | 32 |    | 0 | ^threshold.xbm: warning: 100% of the pixels are ink
pillow          | pillow.xbm         | 32 |    | 0 | ^pillow.xbm: warning: $ink
white-on-black  | white-on-black.xbm | 32 |    | 0 | ^white-on-black.xbm: warning: $ink
inverted-twice  | font.xbm           | 32 | -i | 0 | ^font.xbm: warning: [0-9]+% of the pixels are ink after --invert: .*convert it without --invert$
typo-blank      | typo-0x2_2.xbm     | 32 |    | 0 | ^typo-0x2_2.xbm:4: warning: in "0x2 2", the text after 0x2 is passed over;
typo-letter     | typo-0x2g.xbm      | 32 |    | 0 | ^typo-0x2g.xbm:4: warning: in "0x2g", the text after 0x2 is passed over;
typo-twice      | typo-0x0x1.xbm     | 32 |    | 0 | ^typo-0x0x1.xbm:4: warning: in "0x0x1", the text after 0x0 is passed over;
typo-sign       | typo-0x-1.xbm      | 32 |    | 0 | ^typo-0x-1.xbm:4: warning: 0x-1 has a sign, so it is read as 0xff;
empty           | empty.xbm          | 32 |    | 1 | ^empty.xbm: the file is empty$
hello           | hello.xbm          | 32 |    | 1 | ^hello.xbm: (no font data: no literal such as 0x3c after the header|$nokey)$
cr-only         | cr.xbm             | 32 |    | 1 | ^cr.xbm: lines end in CR alone \(old Mac text\); convert them first: tr '\\\\r' '\\\\n' < cr.xbm$
cr-gzip         | cr.xbm.gz          | 32 |    | 1 | ^cr.xbm.gz: lines end in CR alone \(old Mac text\); convert them first: gzip -dc < cr.xbm.gz \| tr '\\\\r' '\\\\n'$
png             | font.png           | 32 |    | 0 |
transparent-png | transparent.png    | 32 |    | 0 |
gif             | font.gif           | 32 |    | 1 | ^font.gif: $looks a GIF image \(save it as PNG or export it as XBM\)$
jpeg            | font.jpg           | 32 |    | 1 | ^font.jpg: $looks a JPEG image \(save it as PNG or export it as XBM\)$
bmp             | font.bmp           | 32 |    | 1 | ^font.bmp: $looks a BMP image \(save it as PNG or export it as XBM\)$
raw-pbm-ink     | ink.pbm            | 32 |    | 1 | ^ink.pbm: $looks a raw PBM, PGM or PPM image
raw-ppm         | font.ppm           | 32 |    | 1 | ^font.ppm: $looks a raw PBM, PGM or PPM image
plain-pbm       | plain.pbm          | 32 |    | 1 | ^plain.pbm: (no font data: no literal such as 0x3c after the header|$nokey)$
gzip            | font.xbm.gz        | 32 |    | 0 |
utf16           | utf16.xbm          | 32 |    | 1 | ^utf16.xbm: $looks UTF-16 text \(save it as UTF-8 or ASCII text\)$
psf1            | psf1.psf           | 32 |    | 1 | ^psf1.psf: not a valid font file: 
psf2            | psf2.psf           | 32 |    | 1 | ^psf2.psf: not a valid font file: 
bad-mode        | font.xbm           | 33 |    | 1 | ^(fontdefb: the mode must be 32, 64 or fzx, not '33'|Syntax: fontdefb fontfile \{64 \| 32 \| fzx\}|Try 'fontdefb --help' for more information\.)$
swapped         | 32 font.xbm        |    |    | 1 | ^(32: No such file or directory|fontdefb: did you mean 'fontdefb (--strict )?font.xbm 32'\?)$
extra           | font.xbm 32 new.asm|    |    | 0 | ^fontdefb: warning: extra operand 'new.asm' ignored \(to write a file, use -o FILE\)$
EOF

# The command the CR-only message gives runs as it stands, for a path that
# needs quoting and, as a filter, for standard input.
cp cr.xbm "it's mac.xbm"
capture cr-quoted fontdefb "it's mac.xbm" 32
expect_status 1
expect_messages "it's mac.xbm: lines end in CR alone (old Mac text); convert them first: tr '\r' '\n' < 'it'\''s mac.xbm'"
eval "${fix=$(sed 's/.*convert them first: //' cr-quoted.err)}" | cmp -s - font.xbm || fail "cr-quoted: '$fix' does not give the file back"
capture cr-stdin bash -c '"$0" - 32 <cr.xbm' "$bin"
expect_status 1
expect_messages "standard input: lines end in CR alone (old Mac text); convert them first: tr '\r' '\n'"

# The cases that convert: their bytes are the drawing's (narrow_width.xbm
# with its eighth column, past the width, left blank). A PNG read as it
# is, its transparent background too, needs no export.
$py "$examples/drawing.py" bytes "$examples/font8x8.txt" >font.bytes
$py -c "import sys; sys.stdout.buffer.write(bytes(b & 0xfe for b in open('font.bytes', 'rb').read()))" >narrow.bytes
for c in narrow-width:narrow.bytes comment:font.bytes comment-hot:font.bytes png:font.bytes transparent-png:font.bytes; do
	cp "${c%:*}.out" "${c%:*}.asm"
	expect_assembled "${c%:*}" "${c%:*}" "${c#*:}"
done
finish "each mistake is told, and --strict fails exactly those that warn"
