#!/bin/bash
# The font as the tool reads it, from files no writer would make and from
# where a file is read in other ways: random bytes, NUL bytes, one 16 MiB
# line, files shorter than the three lines of the header, header numbers
# too large for an int, a FIFO as the font file, standard input that a
# shell has read from already. None of it may crash or hang the tool, and
# whatever it writes must assemble.
#
#   input_test.sh BINARY EXAMPLES_DIR
set -u
bin=$1 examples=$2
. "$(dirname "$0")/asm_lib.sh"
need_tools pasmo z80asm z80-unknown-coff-as $py

# convert_font NAME MODE FILE: converts FILE in MODE as run NAME, with
# its source also in $tmp/NAME.asm, expecting status 0 and no messages but
# warnings; returns 1 where that fails.
convert_font() {
	capture "$1" timeout 60 "$bin" "$3" "$2"
	cp "$tmp/$1.out" "$tmp/$1.asm"
	expect_status 0 || { head -c 300 "$tmp/$1.err"; return 1; }
	[ ! -s "$tmp/$1.err" ] || expect_messages_match '^[^ ]*: warning: '
}

# expect_assemblers_agree NAME: pasmo, z80asm and GNU as accept
# $tmp/NAME.asm and make the same bytes of it.
expect_assemblers_agree() {
	assemble "$1" || return
	cmp -s "$tmp/$1.pasmo.bin" "$tmp/$1.z80asm.bin" && cmp -s "$tmp/$1.pasmo.bin" "$tmp/$1.gas.bin" ||
		fail "$1: output does not assemble alike"
}

# expect_refused NAME MODE FILE [WHY]: status 1, nothing on standard
# output, and the one message that the file is not text, followed by WHY.
expect_refused() {
	capture "$1" timeout 60 "$bin" "$3" "$2"
	expect_status 1
	expect_stdout /dev/null
	expect_messages "$3: not an XBM text file${4:-}"
}

give_raw=': if it holds the bytes themselves, a byte a row, give --raw'

# Random bytes, and random text that looks like XBM, in both modes: those
# with a NUL byte in their first 4 KiB are refused, the rest converted.
$py - "$tmp" <<'PY'
import random, sys
rnd = random.Random(4)
words = [b"0x3c, ", b"0x", b",", b"}", b"\n", b"\r\n", b" ", b"\0", b"_width ", b"_height ",
         b"0X", b"ff", b"-", b"+", b"\xff", b"\t", b";", b"999999999999"]
for i in range(12):
    n = rnd.randrange(1, 40000)
    open("%s/random%d" % (sys.argv[1], i), "wb").write(bytes(rnd.randrange(256) for _ in range(n)))
    soup = b"".join(rnd.choice(words) for _ in range(n // 4))
    if i % 2:
        soup = soup.replace(b"\0", b"")[:4096] + soup[4096:]
    open("%s/soup%d" % (sys.argv[1], i), "wb").write(soup)
PY
for f in "$tmp"/random* "$tmp"/soup*; do
	for mode in 32 64; do
		name=$(basename "$f")-$mode
		if head -c 4096 "$f" | tr -d '\000' | cmp -s - <(head -c 4096 "$f"); then
			convert_font "$name" $mode "$f" && expect_assemblers_agree "$name"
		else
			expect_refused "$name" $mode "$f" "$give_raw"
		fi
	done
done

# Files of other formats, and a NUL within the first 4 KiB of text.
{ printf 'GIF89a\010\0\020\0'; head -c 5000 /dev/zero; } >"$tmp/image.gif"
expect_refused gif 32 "$tmp/image.gif" ': it looks like a GIF image (save it as PNG or export it as XBM)'
{ head -c 4095 "$examples/font32.xbm"; printf '\0'; cat "$examples/font32.xbm"; } >"$tmp/late-nul.xbm"
expect_refused late-nul 32 "$tmp/late-nul.xbm" "$give_raw"

# NUL bytes past the first 4 KiB: echoed as '?', since some assemblers end
# a line at a NUL; between literals a NUL is text like any other, so it
# ends its line's literals where it starts a piece and is passed over
# after a value.
pad=$(printf '%4096s' '')
{ printf '#define a_width 8%s\0\n#define a_height 4\n\0static char a_bits[] = {\n' "$pad"
  printf '   0x01, 0x02\0, 0x03,\0 0x04,\n\0\n   0x09};\n'; } >"$tmp/nul.xbm"
printf ';#define a_width 8%s?\n;#define a_height 4\n;?static char a_bits[] = {\n\tDEFB\t080h, 040h, 0c0h, 090h\n;\n' "$pad" >"$tmp/nul.want"
if convert_font nul 32 "$tmp/nul.xbm"; then
	expect_assemblers_agree nul
	expect_stdout "$tmp/nul.want"
fi

# Header numbers out of range: no undefined behaviour (the sanitizer build
# would stop here), and the data is converted all the same.
printf '#define a_width 99999999999999999999\n#define a_height -99999999999999999999\n{\n0x01,\n' >"$tmp/huge.xbm"
convert_font huge 32 "$tmp/huge.xbm" && expect_assemblers_agree huge

# One 16 MiB line of literals after the header: every literal arrives.
{ head -3 "$examples/font32.xbm"; $py -c "import sys; sys.stdout.write('0x81, ' * (16 * 1048576 // 6) + '};\n')"; } >"$tmp/long.xbm"
if convert_font long 32 "$tmp/long.xbm"; then
	want=$((16 * 1048576 / 6))
	got=$(grep -o '081h' "$tmp/long.asm" | wc -l)
	[ "$got" = "$want" ] || fail "long: $got literals, want $want"
fi

# A file of one 16 MiB line is echoed three times, from a file and from a
# pipe alike, without keeping the line in memory: its peak resident memory
# is at most a few MiB over the small sample's, measured the same way, so
# holding the line (16 MiB or more) fails here; bench/run holds the tool to
# 1 MiB over. The sanitizers' own memory (FONTDEFB_SANITIZED set) hides
# the tool's, so there only the output is checked.
$py -c "import sys; sys.stdout.write('x' * (16 * 1048576) + '_width 8')" >"$tmp/oneline.xbm"
$py -c "import sys; l = 'x' * (16 * 1048576) + '_width 8'; sys.stdout.write(';' + l + ';' + l + ';' + l + '\n;\n')" >"$tmp/oneline.want"
if [ -z "${FONTDEFB_SANITIZED:-}" ]; then
	gnu_time=$(find_time) || die_missing "GNU time"
	measured=("$gnu_time" -f %M -o "$tmp/peak")
	"${measured[@]}" "$bin" "$examples/font32.xbm" 32 >/dev/null
	small=$(tail -1 "$tmp/peak")
	limit=$((small + 4096))
else
	measured=()
	echo "peak memory not measured under the sanitizers"
fi
# expect_peak_within_limit: the last measured run's peak is within the
# limit.
expect_peak_within_limit() {
	[ ${#measured[@]} = 0 ] && return
	local peak; peak=$(tail -1 "$tmp/peak")
	[ "$peak" -le "$limit" ] || fail "$run_name: peak memory $peak KiB, $small KiB for the sample"
}
# A file of one line has no data lines, so no font data: status 1.
# expect_no_height_no_data FILE: the last run told that FILE has no
# height in its header and no font data.
expect_no_height_no_data() {
	expect_messages "$1: warning: no \"#define NAME_height N\" on lines 1 to 3, so the height is not known; is this an XBM file? Its first three lines must define the width and the height" \
		"$1: no font data: no literal such as 0x3c after the header"
}
capture oneline "${measured[@]}" "$bin" "$tmp/oneline.xbm" 32
expect_status 1
expect_stdout "$tmp/oneline.want"
expect_no_height_no_data "$tmp/oneline.xbm"
expect_peak_within_limit
capture oneline-pipe "${measured[@]}" "$bin" /dev/stdin 32 < <(cat "$tmp/oneline.xbm")
expect_status 1
expect_stdout "$tmp/oneline.want"
expect_no_height_no_data /dev/stdin
expect_peak_within_limit

# A PNG's text chunk is held whole while libpng reads it: one of 3 MiB
# (a chunk may hold 4) is read, and the image converts as without it; one
# whose length claims 2 GiB, in a file cut short, is refused as damaged
# without costing that in memory.
$py - "$examples/font32.png" "$tmp" <<'PY'
import struct, sys, zlib
png = open(sys.argv[1], "rb").read()
def chunk(kind, data, length=None):
    n = len(data) if length is None else length
    return struct.pack(">I", n) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
at = 8 + 25  # the signature and IHDR
open(sys.argv[2] + "/text3m.png", "wb").write(png[:at] + chunk(b"tEXt", b"Comment\0" + b"x" * (3 << 20)) + png[at:])
open(sys.argv[2] + "/text2g.png", "wb").write(png[:at] + chunk(b"tEXt", b"Comment\0xyz", 0x7fff0000))
PY
"$bin" "$examples/font32.png" 32 >"$tmp/font32png.want" 2>"$tmp/font32png.err"
sed "s|$examples/font32.png|$tmp/text3m.png|" "$tmp/font32png.err" >"$tmp/text3m.err.want"
capture text3m "${measured[@]}" "$bin" "$tmp/text3m.png" 32
expect_status 0
sed 's/^;#define text3m_/;#define font32_/; s/^;static char text3m_/;static char font32_/' "$tmp/text3m.out" |
	cmp -s - "$tmp/font32png.want" || fail "text3m: not the image's font"
expect_stderr "$tmp/text3m.err.want"
capture text2g "${measured[@]}" "$bin" "$tmp/text2g.png" 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^$tmp/text2g.png: not a valid PNG image: "
expect_peak_within_limit

# Files of fewer than three lines: each header line is echoed as a
# comment, the last line read again for each one missing, then the
# closing line. Lines longer than the 4 KiB the reader keeps in memory
# are kept in a temporary file, from a file and a pipe alike.
#
# short_file NAME LINE...: writes $tmp/NAME.xbm from the lines (each with
# its line end, if it has one) and $tmp/NAME.want, what it converts to.
short_file() {
	local name=$1 last= i
	shift
	printf '%s' "$@" >"$tmp/$name.xbm"
	{
		for i in 1 2 3; do
			[ $# -gt 0 ] && { last=$1; shift; }
			printf ';%s' "$last"
		done
		printf '\n;\n'
	} >"$tmp/$name.want"
}
# 5000 bytes of numbers after each key, so that a byte out of place shows;
# a height of 0 announces no bytes, so the empty data is no surprise.
long1="#define a_width 8 $(seq 1 2000 | tr -d '\n' | head -c 5000)"
long2="#define a_height 0 $(seq -s ' ' 9999 -1 1 | head -c 5000)"
short_file two-long "$long1"$'\n' "$long2"$'\n'
short_file long-first "$long1"$'\n' $'#define a_height 0\n'
short_file long-second $'#define a_width 8\n' "$long2"$'\n'
short_file one-long "#define a_width 8 a_height 0 ${long1#* 8 }"
# They hold no data lines, so they end in "no font data", status 1.
for name in two-long long-first long-second one-long; do
	capture "$name-file" "$bin" "$tmp/$name.xbm" 32
	expect_status 1
	expect_stdout "$tmp/$name.want"
	expect_messages "$tmp/$name.xbm: no font data: no literal such as 0x3c after the header"
	capture "$name-pipe" "$bin" /dev/stdin 32 < <(cat "$tmp/$name.xbm")
	expect_status 1
	expect_stdout "$tmp/$name.want"
	expect_messages "/dev/stdin: no font data: no literal such as 0x3c after the header"
done

# A file that ends inside its header still has the header's size: its
# warnings (the width, a ragged height, the bytes it announces) come before
# "no font data", the last line without its newline too; and --grid
# without a width in such a file says that it needs one.
short_file cut-header $'#define a_width 12\n' '#define a_height 5'
capture cut-header "$bin" "$tmp/cut-header.xbm" 32
expect_status 1
expect_stdout "$tmp/cut-header.want"
expect_messages "$tmp/cut-header.xbm:1: warning: the image is 12 pixels wide, but a font is drawn 8 pixels wide, one byte a row: the 2 bytes of each row land in different characters; draw the characters one below the other in a column 8 pixels wide, or use --grid to read it as a sheet of 2 cells across" \
	"$tmp/cut-header.xbm:2: warning: the image is 5 rows high, not a multiple of 8: the last character gets only 5 rows; make the image 8 rows high" \
	"$tmp/cut-header.xbm: warning: the header gives an image of 12 x 5 pixels, which is 10 bytes, but the data holds 0; check the _width and _height lines against the drawing" \
	"$tmp/cut-header.xbm: no font data: no literal such as 0x3c after the header"
printf '#define a_height 8\n' >"$tmp/cut-no-width.xbm"
capture cut-grid "$bin" --grid "$tmp/cut-no-width.xbm" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/cut-no-width.xbm: warning: no \"#define NAME_width N\" on lines 1 to 3, so the width is not known; is this an XBM file? Its first three lines must define the width and the height" \
	"$tmp/cut-no-width.xbm: --grid needs the image's width, and the header gives none"

# A sheet refused for its width writes nothing, whatever the length of
# the header it would have echoed: here a first line of 300 KB, more
# than the output is built in before it is written.
{ head -c 300000 /dev/zero | tr '\0' c; printf '\n#define a_height 8\n{\n0x01,\n'; } >"$tmp/long-no-width.xbm"
capture long-grid "$bin" --grid "$tmp/long-no-width.xbm" 32
expect_status 1
expect_stdout /dev/null
expect_messages "$tmp/long-no-width.xbm: warning: no \"#define NAME_width N\" on lines 1 to 3, so the width is not known; is this an XBM file? Its first three lines must define the width and the height" \
	"$tmp/long-no-width.xbm: --grid needs the image's width, and the header gives none"

# A FIFO as the font file reads like the file itself.
mkfifo "$tmp/fifo"
for mode in 32 64; do
	"$bin" "$examples/font$mode.xbm" $mode >"$tmp/file$mode.asm"
	(cat "$examples/font$mode.xbm" >"$tmp/fifo" &)
	convert_font fifo$mode $mode "$tmp/fifo"
	expect_stdout "$tmp/file$mode.asm"
done

# Standard input that a shell has read from already: the rest converts as
# the same text given by path would, the messages naming standard input.
tail -n +2 "$examples/font32.xbm" >"$tmp/rest.xbm"
capture rest "$bin" "$tmp/rest.xbm" 32
expect_status 0
sed "s|^$tmp/rest.xbm:|standard input:|" "$tmp/rest.err" >"$tmp/offset.err.want"
{ head -1 >/dev/null; capture offset "$bin" - 32; } <"$examples/font32.xbm"
expect_status 0
expect_stdout "$tmp/rest.out"
expect_stderr "$tmp/offset.err.want"

finish "input handled"
