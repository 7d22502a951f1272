#!/bin/bash
# FZX fonts made and read again: a font file made FZX and then drawn in
# mode 32 holds the shapes the font file draws in mode 32 itself (the ink
# may sit elsewhere in the cell, for the FZX has no cell); an FZX font
# made a --png sheet and read back in mode fzx is the same font, and the
# sheet is refused in mode 32.
#
#   fzx_round_test.sh BINARY
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_tools python3
shapes="python3 $here/fzx_shapes.py"
vga8=/usr/share/consolefonts/Lat15-VGA8.psf.gz
clr=/usr/share/fonts/X11/misc/clR8x8.pcf.gz
misaki=/usr/share/fonts/truetype/misaki/misaki_gothic.ttf
[ -f "$vga8" ] || die_missing console-setup-linux
[ -f "$clr" ] || die_missing xfonts-base
[ -f "$misaki" ] || die_missing fonts-misaki
cd "$tmp" || exit 1

# Font file -> FZX -> mode 32, against font file -> mode 32.
for font in "$vga8" "$clr" "$misaki"; do
	name=${font##*/}
	capture "$name-fzx" "$bin" --binary "$font" fzx
	expect_status 0 || continue
	cp "$name-fzx.out" "$name.fzx"
	capture "$name-direct" "$bin" --binary "$font" 32
	expect_status 0
	capture "$name-again" "$bin" --binary --codes 32-127 "$name.fzx" 32
	expect_status 0
	why=$($shapes same "$name-direct.out" "$name-again.out" 32 2>&1) ||
		fail "$name: FZX then mode 32 against mode 32: $why"
done

# FZX -> PNG -> FZX: the same font; in mode 32 the sheet is refused, as
# a sheet of another mode is.
capture sheet "$bin" --png Lat15-VGA8.psf.gz.fzx fzx
expect_status 0
expect_messages
cp sheet.out sheet.png
capture back "$bin" --binary sheet.png fzx
expect_status 0
expect_stdout Lat15-VGA8.psf.gz.fzx
expect_messages
capture sheet-32 "$bin" sheet.png 32
expect_status 1
expect_stdout /dev/null
expect_messages_match "^sheet.png: this sheet is drawn in mode fzx"

finish "fzx round trips: all passed"
