#!/bin/bash
# Runs what README.md, HACKING.md and the manual page tell a user or a
# developer to type, as they show it, and checks what they show the tool
# writing.
#
#   docs_test.sh BUILD_DIR SOURCE_DIR [FAULT_LIBRARY]
#
# doc_blocks.py takes the marked parts out of each document, and fails on
# a code block that is not marked. In a
# scratch folder that is also HOME, the README's install command puts the
# tool under ~/.local, which then comes first on PATH, with python3 and
# convert leading to a Python with Pillow and to ImageMagick. Then:
# - each export recipe turns a PNG of the 8x8 sample into font.xbm, which
#   its conversion line converts and three assemblers assemble to the
#   drawing's bytes. The PNG is RGB, 8 bits a channel, as an editor saves
#   a pixel font; a second one has grey shades on both sides of 50%,
#   which a recipe that dithers or thresholds elsewhere gets wrong;
# - the programs that include font.asm are built by the documents' own
#   commands: the font must follow the code, and ld hl,font must load its
#   address at 32768;
# - the Makefile rule builds font.asm, and on a warning fails and leaves
#   it as it was;
# - HACKING.md's builds configure, each in a scratch folder, without a
#   CMake warning (an option the project no longer has), and each is
#   built; its golden-file recipe, run in a copy of the golden folder,
#   gives the files that are there;
# - the example output lines are lines the tool writes for the samples,
#   the drawings of rows are the samples' rows, and each "$ command" of a
#   session writes exactly the lines shown under it;
# - the options listed are those of --help, and the messages listed are
#   the tool's: each one matches a message of the golden .err files (or
#   the refusal of a binary file, of --binary on a terminal), and each of
#   those is listed;
# - HACKING.md's Layout names each file of src/.
set -u
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) fault_library=${3:-}
# Where this test finds its files, from the top of the source tree (the
# manual page from the top of the build folder, as the build writes it).
readme=README.md
hacking=HACKING.md
man_page=man/fontdefb.1
tests_lib=tests/shell/asm_lib.sh
doc_blocks=tests/shell/doc_blocks.py
golden=tests/cli/golden
# The files of src/ that HACKING.md's Layout need not name.
layout_unnamed=
examples=$src/examples
. "$src/$tests_lib"
need_tools pasmo z80asm z80-unknown-coff-as z80-unknown-coff-ld pngtopnm ppmtopgm pamthreshold \
	pamtopnm pbmtoxbm atobm make man cmp script cmake clang++
convert=$(find_convert) || die_missing ImageMagick
pil_py=$(find_pil_python) || die_missing python3-pil

# What each marked part is. A document may hold only these, each once but
# for the sessions and the text; each is in one document at least, and
# each document holds those of its needs list.
known="options messages ab.xbm session rows32 rows64 export-imagemagick export-netpbm export-pbm
	export-atobm export-pillow convert convert-inverted convert64 convert-sheet draw-excerpt incbin.asm
	build-incbin makefile prog.asm build-pasmo
	build-z80asm prog.s build-gas out-mode32 out-mode64 install builds golden text"
README_needs="ab.xbm session rows32 rows64 export-imagemagick convert convert-sheet
	out-mode32 out-mode64 makefile prog.asm build-pasmo install"
man_needs="options messages export-imagemagick export-netpbm convert out-mode32 makefile prog.asm
	build-pasmo prog.s build-gas"
HACKING_needs="builds golden"

blocks=$tmp/blocks
docs="README HACKING man"
# doc_file DOC: the path of DOC. The manual page is read as the build
# writes it from its template, the version filled in, as a user reads it.
doc_file() {
	case $1 in
	README) echo "$src/$readme" ;;
	HACKING) echo "$src/$hacking" ;;
	man) echo "$build/$man_page" ;;
	esac
}
for doc in $docs; do
	$py "$src/$doc_blocks" "$(doc_file $doc)" "$blocks/$doc" || exit 1
	for f in "$blocks/$doc"/*; do
		name=${f##*/} n=${name##*.} name=${name%.*}
		case " $(echo $known) " in *" $name "*) ;; *) fail "$doc: a part marked $name, which nothing checks" ;; esac
		[ "$n" = 1 ] || [ "$name" = session ] || [ "$name" = text ] || fail "$doc: $name marked more than once"
	done
	needs=${doc}_needs
	for name in ${!needs}; do
		[ -e "$blocks/$doc/$name.1" ] || fail "$doc: no part marked $name"
	done
done
for name in $known; do
	ls "$blocks"/*/"$name".1 >/dev/null 2>&1 || fail "no document has a part marked $name"
done
passed || exit 1

# block DOC NAME: the path of DOC's part NAME, or nothing if DOC has none.
block() {
	[ -e "$blocks/$1/$2.1" ] && echo "$blocks/$1/$2.1"
}

# run_block DIR LABEL BLOCK [CLEAN] [COMMAND...]: runs BLOCK in DIR with
# sh -e (or COMMAND, reading BLOCK), its output in DIR/.out and DIR/.err.
# Fails and says why on a status other than 0, or on any message if CLEAN
# is "clean".
run_block() {
	local dir=$1 label=$2 part=$3 clean=${4:-} st
	shift 4 2>/dev/null || shift $#
	[ $# -gt 0 ] || set -- sh -e
	(cd "$dir" && "$@") <"$part" >"$dir/.out" 2>"$dir/.err"; st=$?
	if [ $st != 0 ]; then
		fail "$label: status $st"; sed 's/^/  /' "$part"; head -5 "$dir/.err"; return 1
	fi
	if [ "$clean" = clean ] && [ -s "$dir/.err" ]; then
		fail "$label: messages"; sed 's/^/  /' "$part"; head -5 "$dir/.err"; return 1
	fi
}

# Install as the README says, from a clone whose build folder is this one.
export HOME=$tmp/home
mkdir -p "$HOME/clone" "$HOME/shims"
ln -s "$build" "$HOME/clone/build"
ln -s "$pil_py" "$HOME/shims/python3"
ln -s "$convert" "$HOME/shims/convert"
export PATH=$HOME/.local/bin:$HOME/shims:$PATH
unset MANPATH
run_block "$HOME/clone" "README.md install" "$(block README install)" clean || exit 1
[ "$(command -v fontdefb)" = "$HOME/.local/bin/fontdefb" ] ||
	die "install: fontdefb on PATH is $(command -v fontdefb), not the one under ~/.local"
[ "$(man -w fontdefb 2>&1)" = "$HOME/.local/share/man/man1/fontdefb.1" ] ||
	fail "install: man finds $(man -w fontdefb 2>&1)"

# The inputs: the drawings' bytes, the 8x8 image as PBM, as text for atobm
# and as two RGB PNGs, and the 4x6 sample as small.xbm.
in=$tmp/in
mkdir "$in"
$py "$examples/drawing.py" bytes "$examples/font8x8.txt" >"$in/font.bytes"
$py "$examples/drawing.py" bytes "$examples/font4x6.txt" >"$in/small.bytes"
$py "$examples/drawing.py" pbm "$examples/font8x8.txt" >"$in/font.pbm"
$py "$examples/drawing.py" pbm "$examples/font4x6.txt" >"$in/small.pbm"
tail -n +3 "$in/font.pbm" | tr 01 .# >"$in/font.txt"
cp "$examples/font64.xbm" "$in/small.xbm"
"$convert" "$in/font.pbm" -type TrueColor PNG24:"$in/plain.png"
# Ink 0 to 120 and paper mostly white, some of it at 135, in a pattern
# across the image: a threshold worked out from the image's own greys
# falls above 135.
$py - "$in/font.pbm" "$in/shaded.ppm" <<'PY'
import sys
rows = open(sys.argv[1]).read().split()[3:]
ink, paper = (0, 40, 80, 120), (255, 255, 255, 135)
px = bytes(v for y, r in enumerate(rows) for x, p in enumerate(r)
           for v in [(ink if p == "1" else paper)[(x + 2 * y) % 4]] * 3)
open(sys.argv[2], "wb").write(b"P6\n8 %d\n255\n" % len(rows) + px)
PY
"$convert" "$in/shaded.ppm" -type TrueColor PNG24:"$in/shaded.png"
# Black ink on a transparent background whose colour is black, as editors
# save it; and colours whose grey and whose channels fall on different
# sides of 50%: paper (200, 90, 200) is light grey with its green below
# half, ink (40, 150, 40) dark grey with its green above.
"$pil_py" - "$in/font.pbm" "$in" <<'PY'
import sys
from PIL import Image
rows = open(sys.argv[1]).read().split()[3:]
def draw(name, mode, ink, paper):
    im = Image.new(mode, (len(rows[0]), len(rows)))
    im.putdata([ink if p == "1" else paper for r in rows for p in r])
    im.save("%s/%s.png" % (sys.argv[2], name))
draw("transparent", "RGBA", (0, 0, 0, 255), (0, 0, 0, 0))
draw("colour", "RGB", (40, 150, 40), (200, 90, 200))
# Greys either side of the middle by less than one: 127.41 ink, 127.71
# paper, which a recipe that truncates the grey reads the other way.
draw("edge", "RGB", (128, 127, 128), (127, 128, 128))
PY
# The colour type in the PNG's header: 2 is RGB, 6 RGB with alpha.
for png in plain:2 shaded:2 colour:2 edge:2 transparent:6; do
	[ "$(od -An -tu1 -j25 -N1 "$in/${png%:*}.png" | tr -d ' ')" = ${png#*:} ] ||
		die "${png%:*}.png is not of colour type ${png#*:}"
done

# export_recipe DOC NAME CONVERSION IMAGE: in a new folder holding the
# inputs and IMAGE as font.png, DOC's recipe NAME makes font.xbm, its
# CONVERSION line makes font.asm, with no warning, and the bytes are the
# drawing's.
export_recipe() {
	local doc=$1 name=$2 conv=$3 image=$4 id=$1-$2-$4 cmd
	local dir=$tmp/work/$id
	mkdir -p "$dir"
	cp "$in/font.pbm" "$in/font.txt" "$dir"
	cp "$in/$image.png" "$dir/font.png"
	cmd="sh -e"
	[ "$name" = export-pillow ] && cmd="python3 -"
	run_block "$dir" "$doc $name ($image)" "$(block $doc $name)" "" $cmd || return
	[ -s "$dir/font.xbm" ] || { fail "$doc $name ($image): no font.xbm"; return; }
	run_block "$dir" "$doc $conv after $name ($image)" "$(block $doc $conv)" clean || return
	cp "$dir/font.asm" "$tmp/$id.asm"
	expect_assembled "$doc $name ($image)" "$id" "$in/font.bytes"
}

for doc in $docs; do
	for recipe in export-imagemagick:convert export-netpbm:convert export-pillow:convert-inverted; do
		name=${recipe%%:*} conv=${recipe#*:}
		[ -n "$(block $doc $name)" ] || continue
		for image in plain shaded transparent colour edge; do
			export_recipe $doc $name $conv $image
		done
	done
	for name in export-pbm export-atobm; do
		[ -n "$(block $doc $name)" ] && export_recipe $doc $name convert plain
	done
	# Mode 64, the 4x6 sample.
	if [ -n "$(block $doc convert64)" ]; then
		dir=$tmp/work/$doc-convert64
		mkdir -p "$dir" && cp "$in/small.xbm" "$dir"
		if run_block "$dir" "$doc convert64" "$(block $doc convert64)" clean; then
			$py "$examples/drawing.py" defb "$examples/font4x6.txt" "$in/small.xbm" | cmp -s - "$dir/small.asm" ||
				fail "$doc convert64: small.asm is not the text of the drawing's pairs"
			cp "$dir/small.asm" "$tmp/$doc-convert64.asm"
			expect_assembled "$doc convert64" "$doc-convert64" "$in/small.bytes"
		fi
	fi
done

# A sheet: the 8x8 sample laid out 16 cells across, saved by ImageMagick.
# Its printable characters, plain and drawn, assemble to the bytes of the
# same characters converted from the column, which are the drawing's from
# code 32 on, and its bytes alone are those; the drawing's excerpt is part
# of the drawn source, and the INCBIN program ends with the bytes, loading
# the address 256 below them.
$py "$examples/drawing.py" sheet "$examples/font8x8.txt" 16 | "$convert" pbm:- "$in/sheet.xbm"
tail -c +257 "$in/font.bytes" >"$in/printable.bytes"
fontdefb --codes 32-127 "$examples/font32.xbm" 32 >"$tmp/column.asm"
if assemble column; then
	compare_files "the column's printable characters" "$in/printable.bytes" "$tmp/column.pasmo.bin"
fi
for doc in $docs; do
	[ -n "$(block $doc convert-sheet)" ] || continue
	dir=$tmp/work/$doc-convert-sheet
	mkdir -p "$dir" && cp "$in/sheet.xbm" "$dir"
	run_block "$dir" "$doc convert-sheet" "$(block $doc convert-sheet)" clean || continue
	for asm in font drawn; do
		cp "$dir/$asm.asm" "$tmp/$doc-sheet-$asm.asm"
		expect_assembled "$doc convert-sheet: $asm.asm" "$doc-sheet-$asm" "$tmp/column.pasmo.bin"
	done
	compare_files "$doc convert-sheet: font.bin" "$tmp/column.pasmo.bin" "$dir/font.bin"
	if part=$(block $doc draw-excerpt); then
		$py - "$part" "$dir/drawn.asm" <<'PY' || fail "$doc draw-excerpt: not lines of drawn.asm"
import sys
part, whole = (open(p).read() for p in sys.argv[1:3])
sys.exit(not part or ("\n" + part) not in ("\n" + whole))
PY
	fi
	if [ -n "$(block $doc incbin.asm)" ]; then
		cp "$(block $doc incbin.asm)" "$dir/incbin.asm"
		run_block "$dir" "$doc build-incbin" "$(block $doc build-incbin)" || continue
		size=$(stat -c %s "$dir/prog.bin")
		tail -c 768 "$dir/prog.bin" | cmp -s - "$dir/font.bin" || fail "$doc build-incbin: prog.bin does not end with font.bin"
		set -- $(od -An -tu1 -N3 "$dir/prog.bin")
		[ "${1:-}" = 33 ] && [ $(( ${2:-0} + 256 * ${3:-0} )) = $(( 32768 + size - 768 - 256 )) ] ||
			fail "$doc build-incbin: prog.bin does not begin with ld hl,font - 256"
	fi
done

# program DOC SOURCE BUILD: the program SOURCE, next to the sample's
# font.asm from DOC's conversion line, built by DOC's BUILD commands into
# prog.bin: the code, then the font; the code begins with ld hl,font, the
# font's address counted from 32768.
program() {
	local doc=$1 source=$2 steps=$3 dir=$tmp/work/$1-$3 size
	[ -n "$(block $doc $source)" ] && [ -n "$(block $doc $steps)" ] || return
	mkdir -p "$dir"
	cp "$examples/font32.xbm" "$dir/font.xbm"
	run_block "$dir" "$doc convert" "$(block $doc convert)" clean || return
	$py "$examples/drawing.py" defb "$examples/font8x8.txt" "$dir/font.xbm" | cmp -s - "$dir/font.asm" ||
		fail "$doc convert: font.asm is not the text of the drawing's characters"
	cp "$(block $doc $source)" "$dir/$source"
	run_block "$dir" "$doc $steps" "$(block $doc $steps)" || return
	size=$(stat -c %s "$dir/prog.bin") || { fail "$doc $steps: no prog.bin"; return; }
	tail -c 1024 "$dir/prog.bin" | cmp -s - "$in/font.bytes" ||
		fail "$doc $steps: prog.bin does not end with the font"
	set -- $(od -An -tu1 -N3 "$dir/prog.bin")
	[ "${1:-}" = 33 ] && [ $(( ${2:-0} + 256 * ${3:-0} )) = $(( 32768 + size - 1024 )) ] ||
		fail "$doc $steps: prog.bin ($size bytes) does not begin with ld hl,font at 32768 + $(( size - 1024 ))"
}
for doc in $docs; do
	program $doc prog.asm build-pasmo
	program $doc prog.asm build-z80asm
	program $doc prog.s build-gas
done

# The Makefile rule: it builds font.asm as the tool writes it; with a wrong
# height in font.xbm, make fails and font.asm stays as it was.
for doc in $docs; do
	[ -n "$(block $doc makefile)" ] || continue
	dir=$tmp/work/$doc-make
	mkdir -p "$dir"
	cp "$examples/font32.xbm" "$dir/font.xbm"
	cp "$(block $doc makefile)" "$dir/Makefile"
	if (cd "$dir" && make) >"$dir/.out" 2>"$dir/.err"; then
		fontdefb "$examples/font32.xbm" 32 | cmp -s - "$dir/font.asm" ||
			fail "$doc makefile: font.asm is not the tool's output"
		[ -s "$dir/.err" ] && { fail "$doc makefile: messages"; cat "$dir/.err"; }
		cp "$dir/font.asm" "$dir/kept"
		touch -d '1 hour ago' "$dir/font.asm"
		sed -i '2s/_height 1024/_height 1000/' "$dir/font.xbm"
		(cd "$dir" && make) >"$dir/.out" 2>"$dir/.err" && fail "$doc makefile: make passed over a warning"
		grep -q '^font.xbm: warning: the header gives' "$dir/.err" || { fail "$doc makefile: no warning told"; cat "$dir/.err"; }
		cmp -s "$dir/kept" "$dir/font.asm" || fail "$doc makefile: font.asm changed on a failed build"
		ls -A "$dir" | grep -q '^\.fontdefb-' && fail "$doc makefile: a temporary is left"
	else
		fail "$doc makefile: make failed"; cat "$dir/Makefile" "$dir/.err"
	fi
done

# The builds: each "cmake -S . -B DIR ..." configures, from the source
# tree into a scratch folder, with no CMake warning (such as an option
# the project does not have), and each DIR configured is built by a
# "cmake --build DIR" line. Building them and running their tests is
# test.sh's work, which CI runs.
for doc in $docs; do
	part=$(block $doc builds) || continue
	configured=
	while IFS= read -r line; do
		case $line in *"cmake -S . -B "*) ;; *) continue ;; esac
		dir=${line#*cmake -S . -B } dir=${dir%% *}
		configured="$configured $dir"
		cmd=${line/"cmake -S . -B $dir"/"cmake -S '$src' -B '$tmp/builds/$dir'"}
		if ! (cd "$src" && sh -c "$cmd") >"$tmp/configure.log" 2>&1; then
			fail "$doc builds: $dir does not configure"; echo "  $line"; tail -5 "$tmp/configure.log"
		elif grep -q 'CMake Warning' "$tmp/configure.log"; then
			fail "$doc builds: $dir configures with a warning"; echo "  $line"
			grep -A4 'CMake Warning' "$tmp/configure.log"
		fi
	done <"$part"
	[ -n "$configured" ] || fail "$doc builds: no cmake -S . -B line"
	for dir in $configured; do
		grep -Eq -- "cmake --build $dir( |\$)" "$part" || fail "$doc builds: $dir is configured but not built"
	done
done

# A golden-file recipe, in a copy of the golden folder with the tool on
# PATH: each file it writes is the one there (an .err not there is
# empty), written afresh.
for doc in $docs; do
	part=$(block $doc golden) || continue
	dir=$tmp/work/$doc-golden
	mkdir -p "$dir" && cp -r "$src/$golden/." "$dir"
	written=$(grep -oE '[0-9]?> *[^ ]+' "$part" | sed 's/^[0-9]*> *//')
	[ -n "$written" ] || { fail "$doc golden: it writes no file"; continue; }
	(cd "$dir" && rm -f $written)
	run_block "$dir" "$doc golden" "$part" || continue
	for name in $written; do
		if [ ! -e "$dir/$name" ]; then
			fail "$doc golden: $name not written"
		elif [ -e "$src/$golden/$name" ]; then
			cmp -s "$dir/$name" "$src/$golden/$name" || fail "$doc golden: $name is not $golden/$name"
		elif [ -s "$dir/$name" ]; then
			fail "$doc golden: $name is not empty, and $golden has none"
		fi
	done
done

# Example output lines: each is a line the tool writes for the sample.
fontdefb "$examples/font32.xbm" 32 >"$tmp/sample32.asm"
fontdefb "$examples/font64.xbm" 64 >"$tmp/sample64.asm"
for doc in $docs; do
	for mode in 32 64; do
		part=$(block $doc out-mode$mode) || continue
		[ -s "$part" ] || fail "$doc out-mode$mode: empty"
		while IFS= read -r line; do
			grep -Fxq -- "$line" "$tmp/sample$mode.asm" ||
				{ fail "$doc out-mode$mode: the tool writes no line"; echo "  $line"; }
		done <"$part"
	done
done

# The drawings of rows: "row N  PIXELS", each the sample image's row N.
for pic in 32:font 64:small; do
	part=$(block README rows${pic%%:*}) pbm=$in/${pic#*:}.pbm rows=0
	while read -r word n pixels rest; do
		[ "$word" = row ] || continue
		rows=$((rows + 1))
		[ "${pixels//|/}" = "$(sed -n "$((n + 3))p" "$pbm" | tr 01 .#)" ] ||
			fail "README rows${pic%%:*}: row $n is not $pixels in the sample"
	done <"$part"
	[ $rows -gt 0 ] || fail "README rows${pic%%:*}: no rows"
done

# Sessions: in one folder holding ab.xbm, every "$ command" in the order
# of the document, each with status 0, no messages, and the lines under it
# as its standard output.
dir=$tmp/work/sessions
mkdir -p "$dir"
cp "$(block README ab.xbm)" "$dir/ab.xbm"
commands=0
session_command() {
	[ -n "$cmd" ] || return 0
	commands=$((commands + 1))
	capture "session$commands" env -C "$dir" sh -c "$cmd"
	local ok=0
	expect_status 0 || ok=1
	expect_messages || ok=1
	expect_stdout "$tmp/session.want" || ok=1
	[ $ok = 0 ] || echo "  (session$commands is: \$ $cmd)"
}
for part in "$blocks"/*/session.*; do
	cmd=
	while IFS= read -r line; do
		case $line in
		'$ '*) session_command; cmd=${line#\$ }; : >"$tmp/session.want" ;;
		*) printf '%s\n' "$line" >>"$tmp/session.want" ;;
		esac
	done <"$part"
	session_command
done
[ $commands -gt 0 ] || fail "session: no commands"

# HACKING.md's Layout names every file of src/: each .cpp, and each
# header that is not a .cpp's own.
sed -n '/^## Layout$/,/^## /p' "$src/$hacking" >"$tmp/layout"
for f in "$src"/src/*.cpp "$src"/src/*.h; do
	name=${f##*/}
	[[ $name == *.h && -e ${f%.h}.cpp ]] && continue
	case " $layout_unnamed " in *" $name "*) continue ;; esac
	grep -qF "\`$name\`" "$tmp/layout" || fail "$hacking Layout: src/$name is not named"
done

# The options listed: those of --help, no more and no fewer.
fontdefb --help | sed -n 's/^ \{1,\}\(-[^ ].*\)/\1/p' | sed 's/  .*//' | grep -oE -- '--?[a-z][a-z-]*' | sort >"$tmp/help.opts"
[ -s "$tmp/help.opts" ] || fail "--help lists no options"
for doc in $docs; do
	[ -e "$blocks/$doc/options.1" ] || continue
	grep -oE -- '^--?[a-z][a-z-]*' "$blocks/$doc/options.1" | sort | diff "$tmp/help.opts" - >"$tmp/opts.diff" ||
		{ fail "$doc options: not those of --help (<: --help only, >: $doc only)"; cat "$tmp/opts.diff"; }
done

# The messages listed, against the tool's: the golden files', the refusal
# of a binary file and of each kind of file named, a temporary that
# cannot be made in a folder that is not there, and -o naming the font.
cat "$src/$golden"/*.err >"$tmp/messages"
for magic in 'PNG\0' '\211PNG\r\n\032\n' 'GIF89a' '\377\330\377' 'BM\0\0\0\0\0\0\0\0' 'P4\n' \
	'\037\213' '\066\004' '\377\376'; do
	printf "$magic" >"$tmp/binary"
	fontdefb "$tmp/binary" 32 2>>"$tmp/messages" >/dev/null
done
# And of font files: too tall, without a size asked for, on no grid,
# drawn off its grid, codes missing (-i too), none of them there, glyphs
# cut, signs not looked up, bytes that are no multiple of a group,
# a gzip file inside one, more than a font file holds, a character past
# 256 pixels wide, glyphs past the memory FreeType is given; the options
# of the one kind with the other.
consolefonts=/usr/share/consolefonts misc=/usr/share/fonts/X11/misc
proggy=/usr/share/fonts/truetype/proggy/ProggyTiny.ttf
printf 'STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR a\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 1 0 7\nBITMAP\nFF\nENDCHAR\nENDFONT\n' >"$tmp/plain.bdf"
printf '0x01' | gzip | gzip >"$tmp/twice.gz"
sed 's/8 8 0 0/300 8 0 0/; s/BBX 8 1/BBX 300 1/' "$tmp/plain.bdf" >"$tmp/wide.bdf"
# Mode fzx: a line of 300 rows, a glyph 5 pixels left of the pen.
sed 's/FONT_ASCENT 8/FONT_ASCENT 200/; s/FONT_DESCENT 0/FONT_DESCENT 100/' "$tmp/plain.bdf" >"$tmp/tall.bdf"
sed 's/BBX 8 1 0 7/BBX 8 1 -5 7/' "$tmp/plain.bdf" >"$tmp/kern.bdf"
sed 's/CHARS 1/CHARS 2/; s/ENDFONT/STARTCHAR b\nENCODING 66\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 1 -4 7\nBITMAP\nFF\nENDCHAR\nENDFONT/' \
	"$tmp/kern.bdf" >"$tmp/kerns.bdf"
# 4200 glyphs of 64 KB bitmaps each: past 256 MiB.
awk 'BEGIN { print "STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 256 2040 0 0\nCHARS 4200"
	for (c = 0; c < 4200; c++) print "STARTCHAR c\nENCODING " c "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 256 2040 0 0\nBITMAP\nFF\nENDCHAR"
	print "ENDFONT" }' | gzip >"$tmp/budget.bdf.gz"
{ printf '\066\004\002\010'; head -c $((65 << 20)) /dev/zero; } | gzip -1 >"$tmp/huge.psf.gz"
printf '\030\030\030' >"$tmp/three.ch8"
# gzip'd XBM text inflating past 1 GiB: its header, then 1024 members of
# 1 MiB of blanks.
printf '#define a_width 8\n' | gzip >"$tmp/blanks.xbm.gz"
head -c $((1 << 20)) /dev/zero | tr '\0' ' ' | gzip >"$tmp/blank.gz"
for i in 1 2 3 4 5 6 7 8 9 10; do cat "$tmp/blank.gz" "$tmp/blank.gz" >"$tmp/blanks.gz" && mv "$tmp/blanks.gz" "$tmp/blank.gz"; done
cat "$tmp/blank.gz" >>"$tmp/blanks.xbm.gz"
# An FZX sheet edited with ink right of the width of 33, then of 34 too.
fontdefb --png --first 0 --codes 32-40 -o "$tmp/fzx-sheet.png" "$examples/font32.xbm" fzx
for n in 1 2; do
	"$pil_py" - "$tmp/fzx-sheet.png" "$tmp/outside$n.png" $n <<'PY'
import sys
from PIL import Image, PngImagePlugin
im = Image.open(sys.argv[1]).convert("L")
info = PngImagePlugin.PngInfo()
for k, v in im.info.items():
    if isinstance(v, str):
        info.add_text(k, v)
m = im.info["fontdefb fzx"]
cw = int(m.split("cells ")[1].split("x")[0])
boxes = [t.split() for t in m.split(":")[1].split(";")]
for i in range(1, 1 + int(sys.argv[3])):
    w, shift = int(boxes[i][0]), int(boxes[i][1])
    assert w < cw
    im.putpixel((i * cw + w, shift), 0)
im.save(sys.argv[2], pnginfo=info)
PY
done
misaki=/usr/share/fonts/truetype/misaki/misaki_gothic.ttf dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$misaki" ] || die_missing fonts-misaki
[ -f "$dejavu" ] || die_missing fonts-dejavu-core
upper=/usr/share/fonts/opentype/unifont/unifont_upper.otf
[ -f "$upper" ] || die_missing fonts-unifont
spleen=$consolefonts/spleen-32x64.psfu.gz
[ -f "$spleen" ] || die_missing fonts-spleen
for run in "$consolefonts/Lat15-VGA16.psf.gz 32" "--size 99 $misc/4x6.pcf.gz 64" "$consolefonts/Lat15-VGA8.psf.gz 32" \
	"--codes 127-129 $consolefonts/Lat15-VGA8.psf.gz 32" "--codes 126-128 $consolefonts/Lat15-VGA8.psf.gz 32" \
	"-i --codes 126-129 $consolefonts/Lat15-VGA8.psf.gz 32" "--size 16 $proggy 32" \
	"--size 16 --codes 103-103 $proggy 32" "$misaki 64" "--size 6 $misaki 64" "$dejavu 32" \
	"--codes 60000-60010 $misc/4x6.pcf.gz 32" "--codes 200-210 $examples/font32.xbm 32" \
	"--ascent 257 $examples/font32.xbm 32" "$upper 32" \
	"--charset spectrum --codes 65-94 $tmp/plain.bdf 32" "--raw $tmp/three.ch8 32" "$tmp/twice.gz 32" \
	"$tmp/huge.psf.gz 32" "$tmp/blanks.xbm.gz 32" "$tmp/wide.bdf 32" "$tmp/budget.bdf.gz 32" "--first 32 $misc/4x6.pcf.gz 32" "--size 8 $examples/font32.xbm 32" \
	"--charset x $examples/font32.xbm 32" "--size 0 $examples/font32.xbm 32" "--raw --grid $examples/font32.xbm 32" \
	"--png --draw $examples/font32.xbm 32" "--binary $spleen fzx" "--binary --size 64 $spleen fzx" \
	"--binary --codes 65-65 $tmp/kern.bdf fzx" "--binary --codes 65-66 $tmp/kerns.bdf fzx" \
	"--binary --size 64 --codes 65-65 $spleen fzx" "--binary $tmp/tall.bdf fzx" "--binary --size 8 $tmp/tall.bdf fzx" \
	"--binary --codes 65-256 $consolefonts/Lat15-VGA8.psf.gz fzx" "--binary $tmp/outside1.png fzx" \
	"--binary $tmp/outside2.png fzx"; do
	fontdefb $run 2>&1 >/dev/null | grep -v '^Syntax: \|^Try ' >>"$tmp/messages"
done
fontdefb -o "$tmp/no-such-folder/font.asm" "$examples/font32.xbm" 32 2>>"$tmp/messages"
# A font file read in place and cut while it is read, by the fault
# library, where the build has it.
if [ -n "$fault_library" ]; then
	# Past the first block, which the dispatch reads: COMMENT lines.
	{ echo 'STARTFONT 2.1'; for i in $(seq 4000); do echo 'COMMENT padding past the first block'; done
	  tail -n +2 "$tmp/plain.bdf"; } >"$tmp/cut.bdf"
	LD_PRELOAD="$fault_library" FAULT_PREAD_CUT=1 fontdefb "$tmp/cut.bdf" 32 2>>"$tmp/messages" >/dev/null
fi
cp "$examples/font32.xbm" "$tmp/itself.xbm"
fontdefb -o "$tmp/itself.xbm" "$tmp/itself.xbm" 32 2>>"$tmp/messages"
# Bytes refused on a terminal: script(1) gives the run one.
for out in "" "-o /dev/tty"; do
	for form in --binary --png; do
		script -qec "fontdefb $form $out $examples/font32.xbm 32" /dev/null </dev/null | tr -d '\r' >>"$tmp/messages"
	done
done
lists=
for doc in $docs; do
	[ -e "$blocks/$doc/messages.1" ] && lists="$lists $doc=$blocks/$doc/messages.1"
done
$py - "$tmp/messages" $lists <<'PY' || fail "the messages listed are not the tool's"
import re, sys
real = [l for l in open(sys.argv[1]).read().split("\n") if l]
# A placeholder stands for a number, a word, or text without a colon
# (a path, the system's reason), so that no listed message stands in for
# the others.
numbers = {"LINE", "N", "W", "H"}
def pattern(listed):
    out = ""
    # Text in double quotes stands as it is but for "...", the tool's own
    # words ("#define NAME_width N").
    for piece in re.split(r"(\.\.\.|\"[^\"]*\"|\b[A-Z]+\b)", listed):
        if piece.startswith('"') and len(piece) > 1:
            out += ".*".join(re.escape(p) for p in piece.split("..."))
            continue
        if piece == "...":
            out += ".*"
        elif piece in numbers:
            out += "[0-9]+"
        elif piece in {"LITERAL", "OPTION", "CODE", "RANGE", "CELL", "NAME", "SIZE", "ASCENT", "TRACKING", "X", "MODE", "FONT", "OPERAND"}:
            out += "[^ ']*"
        elif piece == "TEXT":
            out += ".+"
        elif piece == "KIND":
            out += "[A-Za-z][A-Za-z, ]*"
        elif piece in {"PATH", "FILE", "REASON", "FOLDER"}:
            out += "[^:]+"
        else:
            out += re.escape(piece)
    return re.compile(out + r"\Z")
status = 0
for arg in sys.argv[2:]:
    doc, path = arg.split("=", 1)
    listed = [l for l in open(path).read().split("\n") if l]
    pats = [pattern(l) for l in listed]
    for l, p in zip(listed, pats):
        if not any(p.match(r) for r in real):
            print("%s: the tool gives no message like: %s" % (doc, l))
            status = 1
    for r in real:
        if not any(p.match(r) for p in pats):
            print("%s: not listed: %s" % (doc, r))
            status = 1
sys.exit(status)
PY

finish "the documents' commands work and their examples are the tool's"
