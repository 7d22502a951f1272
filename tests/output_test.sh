#!/bin/bash
# -o FILE writes the source whole or not at all; standard input read from
# where it stands; --version.
#
#   output_test.sh BINARY EXAMPLES_DIR VERSION [PRELOAD_LIBRARY]
#
# PRELOAD_LIBRARY, the fault-injection library, makes a write into the
# temporary file fail; without it that case is skipped.
set -u
bin=$1 examples=$2 version=$3 preload=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
font=$examples/font32.xbm
"$bin" "$font" 32 >"$tmp/want.asm" || { echo "the sample does not convert"; exit 1; }

# expect NAME STATUS STDERR: the last run's status and messages ($st, $tmp/err).
expect() {
	[ "$st" = "$2" ] || { echo "$1: status $st, expected $2"; fail=1; }
	[ "$(cat "$tmp/err")" = "$3" ] || { echo "$1: messages:"; cat "$tmp/err"; echo "expected: $3"; fail=1; }
}
# no_temporary NAME DIR: nothing but what the test put there is left in DIR.
no_temporary() {
	if ls -A "$2" | grep -q '^\.fontdefb-'; then echo "$1: a temporary is left in $2"; fail=1; fi
}
same() {
	cmp -s "$2" "$3" || { echo "$1: $3 differs from $2"; fail=1; }
}

mkdir "$tmp/d"
# A new file: the whole source, the mode a redirect gives, nothing on
# standard output.
(umask 027; "$bin" -o "$tmp/d/new.asm" "$font" 32 >"$tmp/out" 2>"$tmp/err"); st=$?
expect new 0 ""
same new "$tmp/want.asm" "$tmp/d/new.asm"
[ -s "$tmp/out" ] && { echo "new: wrote to standard output"; fail=1; }
[ "$(stat -c %a "$tmp/d/new.asm")" = 640 ] || { echo "new: mode $(stat -c %a "$tmp/d/new.asm"), expected 640"; fail=1; }
no_temporary new "$tmp/d"

# Over an existing file, which keeps its mode; the option after the arguments.
echo old >"$tmp/d/old.asm"
chmod 604 "$tmp/d/old.asm"
"$bin" "$font" 32 --output "$tmp/d/old.asm" 2>"$tmp/err"; st=$?
expect over 0 ""
same over "$tmp/want.asm" "$tmp/d/old.asm"
[ "$(stat -c %a "$tmp/d/old.asm")" = 604 ] || { echo "over: mode $(stat -c %a "$tmp/d/old.asm"), expected 604"; fail=1; }
no_temporary over "$tmp/d"

# Through a symbolic link: the file it names gets the source, the link stays.
mkdir "$tmp/e"
echo old >"$tmp/e/real.asm"
ln -s ../e/real.asm "$tmp/d/link.asm"
"$bin" -o "$tmp/d/link.asm" "$font" 32 2>"$tmp/err"; st=$?
expect link 0 ""
[ -L "$tmp/d/link.asm" ] || { echo "link: the link was replaced"; fail=1; }
same link "$tmp/want.asm" "$tmp/e/real.asm"
no_temporary link "$tmp/e"
rm "$tmp/d/link.asm"

# Failures leave the old contents and no temporary: an input that cannot
# be read, one that is refused, a warning under --strict.
keep() {
	echo old >"$tmp/d/keep.asm"
	"$bin" -o "$tmp/d/keep.asm" "$@" >"$tmp/out" 2>"$tmp/err"; st=$?
}
kept() {
	[ "$(cat "$tmp/d/keep.asm")" = old ] || { echo "$1: the old contents are lost"; fail=1; }
	[ -s "$tmp/out" ] && { echo "$1: wrote to standard output"; fail=1; }
	no_temporary "$1" "$tmp/d"
}
keep "$tmp" 32
expect directory 1 "$tmp: Is a directory"
kept directory
printf '\211PNG\r\n\032\n\0\0\0\rIHDR' >"$tmp/font.png"
keep "$tmp/font.png" 32
expect refused 1 "$tmp/font.png: not an XBM text file: it looks like a PNG image (export it as XBM first, see fontdefb(1))"
kept refused
sed '2s/_height [0-9]*/_height 1020/' "$font" >"$tmp/bad.xbm"
keep --strict -q "$tmp/bad.xbm" 32
[ "$st" = 1 ] || { echo "strict: status $st, expected 1"; fail=1; }
kept strict
# A file that is missing stays missing.
"$bin" -o "$tmp/d/none.asm" "$tmp/missing.xbm" 32 2>"$tmp/err"; st=$?
expect missing 1 "$tmp/missing.xbm: No such file or directory"
[ -e "$tmp/d/none.asm" ] && { echo "missing: the output was made"; fail=1; }
no_temporary missing "$tmp/d"

# A write that fails: a full disk, made by the fault library, names FILE.
# Under the sanitizers the library comes before their runtime: let it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
if [ -n "$preload" ]; then
	echo old >"$tmp/d/keep.asm"
	LD_PRELOAD=$preload FAULT_OUT_PATH="$tmp/d/.fontdefb-" FAULT_WRITE=1 FAULT_WRITE_ERRNO=ENOSPC \
		"$bin" -o "$tmp/d/keep.asm" "$font" 32 >"$tmp/out" 2>"$tmp/err"; st=$?
	expect enospc 1 "$tmp/d/keep.asm: No space left on device"
	kept enospc
	# A disk that reports the lost write only when the file is synced.
	echo old >"$tmp/d/keep.asm"
	LD_PRELOAD=$preload FAULT_OUT_PATH="$tmp/d/.fontdefb-" FAULT_FSYNC_ERRNO=EIO \
		"$bin" -o "$tmp/d/keep.asm" "$font" 32 >"$tmp/out" 2>"$tmp/err"; st=$?
	expect fsync 1 "$tmp/d/keep.asm: Input/output error"
	kept fsync
fi
# And a real one: a file size limit, whose signal would kill the tool with
# the temporary left behind, were it not ignored.
echo old >"$tmp/d/keep.asm"
( ulimit -f 1; exec "$bin" -o "$tmp/d/keep.asm" "$font" 32 ) >"$tmp/out" 2>"$tmp/err"; st=$?
expect fsize 1 "$tmp/d/keep.asm: File too large"
kept fsize

# A file that a redirect could not write is not replaced either (as a
# user other than root, for whom every file is writable).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
	mkdir -m 777 "$tmp/shared"
	echo old >"$tmp/shared/ro.asm"
	chmod 444 "$tmp/shared/ro.asm"
	chmod o+x "$tmp"
	setpriv --reuid=nobody --regid=nogroup --clear-groups "$bin" -o "$tmp/shared/ro.asm" "$font" 32 \
		>"$tmp/out" 2>"$tmp/err"; st=$?
	expect read-only 1 "$tmp/shared/ro.asm: Permission denied"
	[ "$(cat "$tmp/shared/ro.asm")" = old ] || { echo "read-only: the file was replaced"; fail=1; }
	no_temporary read-only "$tmp/shared"
fi

# Interrupted while the input is still open: SIGTERM, SIGINT and SIGHUP.
for sig in TERM INT HUP; do
	echo old >"$tmp/d/keep.asm"
	rm -f "$tmp/fifo"; mkfifo "$tmp/fifo"
	# The writer holds the FIFO open and keeps it so until told.
	{ head -c 3000 "$font"; exec sleep 30; } >"$tmp/fifo" 2>/dev/null &
	feeder=$!
	# Started from a script, INT would be ignored: set it back.
	( trap - INT; exec "$bin" -o "$tmp/d/keep.asm" "$tmp/fifo" 32 ) 2>"$tmp/err" &
	tool=$!
	for i in $(seq 100); do
		ls -A "$tmp/d" | grep -q '^\.fontdefb-' && break
		sleep 0.1
	done
	sleep 0.2
	kill -$sig $tool
	wait $tool; st=$?
	kill $feeder 2>/dev/null; wait $feeder 2>/dev/null
	[ $st -gt 128 ] || { echo "$sig: status $st, expected death by the signal"; fail=1; }
	[ "$(cat "$tmp/d/keep.asm")" = old ] || { echo "$sig: the old contents are lost"; fail=1; }
	no_temporary "$sig" "$tmp/d"
done

# With standard error closed, the temporary must not take its place: the
# warnings would land in the font's source.
sed '2s/_height [0-9]*/_height 1020/' "$font" >"$tmp/warns.xbm"
"$bin" -q - 32 <"$tmp/warns.xbm" >"$tmp/quiet.asm"
"$bin" -o "$tmp/d/closed.asm" - 32 <"$tmp/warns.xbm" 2>&-; st=$?
[ $st = 0 ] || { echo "stderr-closed: status $st"; fail=1; }
same stderr-closed "$tmp/quiet.asm" "$tmp/d/closed.asm"

# Something other than a regular file is written as a redirect would.
"$bin" -o /dev/null "$font" 32 2>"$tmp/err"; st=$?
expect dev-null 0 ""
[ -c /dev/null ] || { echo "dev-null: /dev/null was replaced"; fail=1; }
"$bin" -o /dev/full "$font" 32 2>"$tmp/err"; st=$?
expect dev-full 1 "/dev/full: No space left on device"

# Standard input that a shell has read from already: the rest converts as
# the same text given by path would.
tail -n +2 "$font" >"$tmp/rest.xbm"
"$bin" "$tmp/rest.xbm" 32 >"$tmp/rest.asm" 2>/dev/null
{ head -1 >/dev/null; "$bin" - 32 >"$tmp/offset.asm" 2>/dev/null; } <"$font"
same offset "$tmp/rest.asm" "$tmp/offset.asm"

# --version: the project's version and the licence, on standard output.
"$bin" --version >"$tmp/out" 2>"$tmp/err"; st=$?
expect version 0 ""
printf 'fontdefb %s\nLicense: MIT (see LICENSE)\n' "$version" | cmp -s - "$tmp/out" ||
	{ echo "version: standard output is:"; cat "$tmp/out"; fail=1; }

[ $fail = 0 ] && echo "output written whole or not at all"
exit $fail
