# The assembler part of the shell suites, over tests/lib.sh: sourced with
# $bin set to the fontdefb binary. Gives a python3 that runs as $py and
# the finders of scripts/tools.sh.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/tools.sh"
py=$(find_python) || die_missing python3

# assemble NAME: $tmp/NAME.asm through pasmo, z80asm and GNU as for Z80,
# into $tmp/NAME.pasmo.bin, NAME.z80asm.bin and NAME.gas.bin; fails, saying
# which assembler and why, at the first that does not assemble it.
assemble() {
	local f=$tmp/$1
	pasmo "$f.asm" "$f.pasmo.bin" >"$f.log" 2>&1 || { fail "$1: pasmo failed"; head -5 "$f.log"; return 1; }
	z80asm -o "$f.z80asm.bin" "$f.asm" >"$f.log" 2>&1 || { fail "$1: z80asm failed"; head -5 "$f.log"; return 1; }
	z80-unknown-coff-as -o "$f.o" "$f.asm" >"$f.log" 2>&1 &&
		z80-unknown-coff-objcopy -O binary "$f.o" "$f.gas.bin" ||
		{ fail "$1: GNU as failed"; head -5 "$f.log"; return 1; }
}

# expect_assembled LABEL NAME WANT: $tmp/NAME.asm assembles, with each
# assembler, to the bytes of the file WANT.
expect_assembled() {
	local a
	assemble "$2" || return
	for a in pasmo z80asm gas; do
		compare_files "$1: $a's bytes" "$3" "$tmp/$2.$a.bin"
	done
}

# expect_font_bytes NAME MODE WANT [WARNING] < XBM: the XBM, converted in
# MODE with the options in $opts (as run NAME), exits with status 0 and
# writes no message (or only warnings, each matching the extended regular
# expression WARNING), and its source assembles to the bytes of WANT. The
# font is saved as $tmp/NAME.xbm, or NAME.$ext where ext is set (a PNG).
opts=
expect_font_bytes() {
	local name=$1 mode=$2 want=$3 warning=${4:-} font=$tmp/$1.${ext:-xbm}
	cat >"$font"
	capture "$name" "$bin" $opts "$font" "$mode"
	cp "$tmp/$name.out" "$tmp/$name.asm"
	expect_status 0
	if [ -z "$warning" ]; then
		expect_messages
	else
		expect_messages_match "^$font(:[0-9]+)?: warning: $warning"
	fi
	[ "$status" = 0 ] && expect_assembled "$name" "$name" "$want"
}
