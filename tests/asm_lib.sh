# Shared by the assembler tests: sourced with $bin set to the fontdefb
# binary. Gives them a scratch folder $tmp, removed at exit, a python3
# that runs as $py, the finders of scripts/tools.sh, and fail=0, which any
# mismatch sets to 1.
. "$(dirname "$0")/../scripts/tools.sh"
py=$(find_python) || { echo "missing python3: run the README's test command"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# assemble NAME: $tmp/NAME.asm through pasmo, z80asm and GNU as for Z80,
# into $tmp/NAME.pasmo.bin, NAME.z80asm.bin and NAME.gas.bin.
assemble() {
	local f=$tmp/$1
	pasmo "$f.asm" "$f.pasmo.bin" >"$f.log" 2>&1 || { echo "$1: pasmo failed"; head -5 "$f.log"; return 1; }
	z80asm -o "$f.z80asm.bin" "$f.asm" >"$f.log" 2>&1 || { echo "$1: z80asm failed"; head -5 "$f.log"; return 1; }
	z80-unknown-coff-as -o "$f.o" "$f.asm" >"$f.log" 2>&1 &&
		z80-unknown-coff-objcopy -O binary "$f.o" "$f.gas.bin" ||
		{ echo "$1: GNU as failed"; head -5 "$f.log"; return 1; }
}

# check NAME MODE EXPECTED_BYTES [WARNING] < XBM: converts the XBM in MODE,
# with the options in $opts, expecting status 0 and no messages (or only
# warnings, each matching the pattern WARNING), assembles it and compares
# each assembler's bytes with EXPECTED_BYTES.
opts=
check() {
	local name=$1 mode=$2 want=$3 warning=${4:-}
	cat >"$tmp/$name.xbm"
	if ! "$bin" $opts "$tmp/$name.xbm" "$mode" >"$tmp/$name.asm" 2>"$tmp/$name.err"; then
		echo "$name: fontdefb failed"; cat "$tmp/$name.err"; fail=1; return
	fi
	if [ -z "$warning" ]; then
		[ -s "$tmp/$name.err" ] && { echo "$name: unexpected messages"; cat "$tmp/$name.err"; fail=1; }
	elif [ ! -s "$tmp/$name.err" ] || grep -qvE "^$tmp/$name.xbm(:[0-9]+)?: warning: $warning" "$tmp/$name.err"; then
		echo "$name: expected only warnings matching '$warning'"; cat "$tmp/$name.err"; fail=1
	fi
	assemble "$name" || { fail=1; return; }
	for a in pasmo z80asm gas; do
		if ! cmp -s "$want" "$tmp/$name.$a.bin"; then
			echo "$name: $a's bytes differ from the drawing ($(stat -c %s "$tmp/$name.$a.bin") bytes, want $(stat -c %s "$want"))"
			cmp "$want" "$tmp/$name.$a.bin" | head -3
			fail=1
		fi
	done
}

need_tools() {
	for tool in "$@"; do
		command -v "$tool" >/dev/null || { echo "missing $tool: run the README's test command"; exit 1; }
	done
}
