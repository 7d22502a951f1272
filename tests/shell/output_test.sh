#!/bin/bash
# Where the source goes: -o FILE, written whole or not at all (the mode,
# owner and link kept, failures and signals leaving FILE as it was), and
# standard output into a pipe.
#
#   output_test.sh BINARY EXAMPLES_DIR [PRELOAD_LIBRARY]
#
# PRELOAD_LIBRARY, the fault-injection library, makes a write, the sync or
# the close of the temporary file fail; without it those cases are
# skipped.
set -u
bin=$1 examples=$2 preload=${3:-}
. "$(dirname "$0")/lib.sh"
font=$examples/font32.xbm
"$bin" "$font" 32 >"$tmp/want.asm" || die "the sample does not convert"

# no_temporary NAME DIR: nothing but what the test put there is left in DIR.
no_temporary() {
	if ls -A "$2" | grep -q '^\.fontdefb-'; then fail "$1: a temporary is left in $2"; fi
}
# expect_mode NAME FILE MODE: FILE's mode bits, in octal, are MODE.
expect_mode() {
	local got; got=$(stat -c %a "$2")
	[ "$got" = "$3" ] || fail "$1: mode $got, expected $3"
}
# expect_written FILE: the last run exited with status 0, wrote nothing to
# standard output or standard error, and left the whole source in FILE
# and no temporary beside it.
expect_written() {
	expect_status 0
	expect_messages
	expect_stdout /dev/null
	compare_files "$run_name: $1" "$tmp/want.asm" "$1"
	no_temporary "$run_name" "$(dirname "$1")"
}

mkdir "$tmp/d"
# A new file: the whole source, the mode a redirect gives, nothing on
# standard output.
old_umask=$(umask)
umask 027
capture new "$bin" -o "$tmp/d/new.asm" "$font" 32
umask "$old_umask"
expect_written "$tmp/d/new.asm"
expect_mode new "$tmp/d/new.asm" 640

# Over an existing file, which keeps its mode, the setuid, setgid and
# sticky bits too (set after the owner, whose change clears the first
# two); the option after the arguments.
for mode in 604 6755 1604; do
	echo old >"$tmp/d/old.asm"
	chmod "$mode" "$tmp/d/old.asm"
	capture "over-$mode" "$bin" "$font" 32 --output "$tmp/d/old.asm"
	expect_written "$tmp/d/old.asm"
	expect_mode "over-$mode" "$tmp/d/old.asm" "$mode"
done

# Through a symbolic link: the file it names gets the source, the link stays.
mkdir "$tmp/e"
echo old >"$tmp/e/real.asm"
ln -s ../e/real.asm "$tmp/d/link.asm"
capture link "$bin" -o "$tmp/d/link.asm" "$font" 32
expect_written "$tmp/e/real.asm"
[ -L "$tmp/d/link.asm" ] || fail "link: the link was replaced"
rm "$tmp/d/link.asm"
# A link to a file not there yet, through a second link, relative to each
# link's folder: the file is made, as a redirect makes it, the links stay.
ln -s ../e/made.asm "$tmp/e/to-new.asm"
ln -s ../e/to-new.asm "$tmp/d/dangling.asm"
capture dangling "$bin" -o "$tmp/d/dangling.asm" "$font" 32
expect_written "$tmp/e/made.asm"
[ -L "$tmp/d/dangling.asm" ] && [ -L "$tmp/e/to-new.asm" ] || fail "dangling: a link was replaced"
rm "$tmp/d/dangling.asm" "$tmp/e/to-new.asm"
# A dangling link to an absolute path: that path is made, not one joined
# to the link's folder.
ln -s "$tmp/e/absolute.asm" "$tmp/d/absolute.asm"
capture dangling-absolute "$bin" -o "$tmp/d/absolute.asm" "$font" 32
expect_written "$tmp/e/absolute.asm"
[ -L "$tmp/d/absolute.asm" ] || fail "dangling-absolute: the link was replaced"
rm "$tmp/d/absolute.asm"

# FILE that is the font itself is refused before the font is read, by
# any name: a hard link, a symbolic link, or the file that standard input
# comes from for "-". The message names FILE as given; the font is
# untouched and nothing is written. A copy of the font is another file.
cp "$font" "$tmp/e/font.xbm"
ln "$tmp/e/font.xbm" "$tmp/e/hard.xbm"
ln -s font.xbm "$tmp/e/soft.xbm"
for c in "font.xbm|font.xbm" "hard.xbm|font.xbm" "soft.xbm|font.xbm" "font.xbm|-" "hard.xbm|-"; do
	IFS='|' read -r out in <<<"$c"
	capture "itself-$out-$in" bash -c 'cd "$1" && exec -a fontdefb "$2" -o "$3" "$4" 32 <font.xbm' bash "$tmp/e" "$bin" "$out" "$in"
	expect_status 1
	expect_messages "fontdefb: -o $out names the font itself; the output would replace it"
	expect_stdout /dev/null
	compare_files "$run_name: the font" "$font" "$tmp/e/font.xbm"
	no_temporary "$run_name" "$tmp/e"
	[ -L "$tmp/e/soft.xbm" ] || fail "$run_name: the link was replaced"
done
cp "$font" "$tmp/e/copy.xbm"
capture itself-copy "$bin" -o "$tmp/e/copy.xbm" "$tmp/e/font.xbm" 32
expect_written "$tmp/e/copy.xbm"
# "-o -" is standard output, even beside a file named "-" that is the
# font; a device is written to, even the one the font is read from.
cp "$font" "$tmp/e/-"
capture itself-dash bash -c 'cd "$1" && exec "$2" -o - - 32 <-' bash "$tmp/e" "$bin"
expect_status 0
expect_messages
expect_stdout "$tmp/want.asm"
rm "$tmp/e/-"
capture itself-device "$bin" -o /dev/null /dev/null 32
expect_status 1
expect_messages "/dev/null: the file is empty"
expect_stdout /dev/null

# Failures leave the old contents and no temporary: an input that cannot
# be read, one that is refused, a warning under --strict.
#
# keep NAME [VAR=VALUE...] ARGS...: run NAME writes -o $tmp/d/keep.asm,
# which held "old"; the VARs are set in the tool's environment.
keep() {
	local name=$1 settings=()
	shift
	while [[ ${1:-} == [A-Z]*=* ]]; do
		settings+=("$1")
		shift
	done
	echo old >"$tmp/d/keep.asm"
	capture "$name" env "${settings[@]}" "$bin" -o "$tmp/d/keep.asm" "$@"
}
# expect_kept [MESSAGE]: the last run failed with status 1 and the one
# line MESSAGE on standard error (with none, nothing there), left keep.asm
# as it was, wrote nothing to standard output and left no temporary.
expect_kept() {
	expect_status 1
	expect_messages "$@"
	[ "$(cat "$tmp/d/keep.asm")" = old ] || fail "$run_name: the old contents are lost"
	expect_stdout /dev/null
	no_temporary "$run_name" "$tmp/d"
}
keep directory "$tmp" 32
expect_kept "$tmp: Is a directory"
printf 'GIF89a\010\0\020\0' >"$tmp/font.gif"
keep refused "$tmp/font.gif" 32
expect_kept "$tmp/font.gif: not an XBM text file: it looks like a GIF image (save it as PNG or export it as XBM)"
sed '2s/_height [0-9]*/_height 1020/' "$font" >"$tmp/bad.xbm"
keep strict --strict -q "$tmp/bad.xbm" 32
expect_kept
# A file that is missing stays missing.
capture missing "$bin" -o "$tmp/d/none.asm" "$tmp/missing.xbm" 32
expect_status 1
expect_messages "$tmp/missing.xbm: No such file or directory"
[ -e "$tmp/d/none.asm" ] && fail "missing: the output was made"
no_temporary missing "$tmp/d"

# The temporary's calls failing, made so by the fault library: a full
# disk, a disk that reports the lost write only when the file is synced,
# and a close that fails, each name FILE and leave it as it was; but a
# close interrupted by a signal has closed the file, and is no failure.
# Under the sanitizers the library comes before their runtime: let it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
if [ -n "$preload" ]; then
	faults=("LD_PRELOAD=$preload" "FAULT_OUT_PATH=$tmp/d/.fontdefb-")
	keep enospc "${faults[@]}" FAULT_WRITE=1 FAULT_WRITE_ERRNO=ENOSPC "$font" 32
	expect_kept "$tmp/d/keep.asm: No space left on device"
	keep fsync "${faults[@]}" FAULT_FSYNC_ERRNO=EIO "$font" 32
	expect_kept "$tmp/d/keep.asm: Input/output error"
	keep close-eio "${faults[@]}" FAULT_CLOSE_ERRNO=EIO "$font" 32
	expect_kept "$tmp/d/keep.asm: Input/output error"
	keep close-eintr "${faults[@]}" FAULT_CLOSE_ERRNO=EINTR "$font" 32
	expect_written "$tmp/d/keep.asm"
fi
# And a write that fails for real: at a file size limit, whose signal
# would kill the tool with the temporary left behind, were it not ignored.
run_limited_to_1k() {
	(ulimit -f 1; exec "$bin" "$@")
}
echo old >"$tmp/d/keep.asm"
capture fsize run_limited_to_1k -o "$tmp/d/keep.asm" "$font" 32
expect_kept "$tmp/d/keep.asm: File too large"

# A file that a redirect could not write is not replaced either (as a
# user other than root, for whom every file is writable). What that user
# runs and reads is staged in a folder of the test's own that anyone may
# enter: the build and the sources may lie in a folder only their owner
# may enter (a clone under /root, or in a folder made by mktemp -d).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
	shared=$tmp/shared
	mkdir -m 777 "$shared"
	chmod o+x "$tmp"
	install -m 755 "$bin" "$shared/fontdefb"
	install -m 644 "$font" "$shared/font.xbm"
	echo old >"$shared/ro.asm"
	chmod 444 "$shared/ro.asm"
	capture read-only setpriv --reuid=nobody --regid=nogroup --clear-groups \
		"$shared/fontdefb" -o "$shared/ro.asm" "$shared/font.xbm" 32
	expect_status 1
	expect_messages "$shared/ro.asm: Permission denied"
	expect_stdout /dev/null
	[ "$(cat "$shared/ro.asm")" = old ] || fail "read-only: the file was replaced"
	no_temporary read-only "$shared"

	# A folder the user may not write, holding a file the user may: the
	# temporary is what cannot be made, so the folder is named, and a
	# redirect is the way out; through a link, the folder of the file it
	# names; a new file gets no such hint.
	mkdir -m 755 "$shared/locked" "$shared/other"
	for f in locked/open.asm other/open.asm; do echo old >"$shared/$f" && chmod 666 "$shared/$f"; done
	ln -s ../other/open.asm "$shared/locked/link.asm"
	chmod 555 "$shared/locked" "$shared/other"
	for c in "open.asm|$shared/locked|(a redirect, > open.asm, writes the file in place)" \
		"link.asm|$shared/other|(a redirect, > link.asm, writes the file in place)" "new.asm|."; do
		IFS='|' read -r f folder hint <<<"$c"
		capture "locked-$f" sh -c 'cd "$1/locked" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
			"$1/fontdefb" -o "$2" "$1/font.xbm" 32' sh "$shared" "$f"
		expect_status 1
		expect_messages "$f: cannot create a temporary file in '${folder/$shared\/locked/.}': Permission denied${hint:+ $hint}"
		expect_stdout /dev/null
	done
	[ "$(cat "$shared/locked/open.asm" "$shared/other/open.asm")" = "$(printf 'old\nold')" ] ||
		fail "locked: a file was changed"
fi

# Signals while the input is still open. The tool reads the font from a
# FIFO, whose writer sends the first 3000 bytes, then holds it open until
# $tmp/go is there and sends the rest.
#
# start_held_run NAME ACTION SIGNAL: starts run NAME in the background,
# writing -o $tmp/d/keep.asm (which held "old"), with trap ACTION SIGNAL
# set before the tool starts; returns once the temporary is there (or 10
# seconds have passed), the tool as $tool and the writer as $feeder.
start_held_run() {
	echo old >"$tmp/d/keep.asm"
	rm -f "$tmp/fifo" "$tmp/go"
	mkfifo "$tmp/fifo"
	{
		head -c 3000 "$font"
		until [ -e "$tmp/go" ]; do sleep 0.05; done
		tail -c +3001 "$font"
	} >"$tmp/fifo" 2>/dev/null &
	feeder=$!
	(trap "$2" "$3"; exec "$bin" -o "$tmp/d/keep.asm" "$tmp/fifo" 32) >"$tmp/$1.out" 2>"$tmp/$1.err" &
	tool=$!
	local i
	for i in $(seq 100); do
		ls -A "$tmp/d" | grep -q '^\.fontdefb-' && break
		sleep 0.1
	done
	sleep 0.2
}
# end_held_run NAME: lets the writer send the rest, and waits for both.
end_held_run() {
	touch "$tmp/go"
	collect "$1" $tool
	wait $feeder 2>/dev/null
}

# The signals that ask a process to end kill the tool, which dies of the
# signal, leaving FILE as it was and no temporary. (Started from a
# script, INT and QUIT would be ignored: they are set back.)
for sig in HUP INT QUIT TERM ALRM USR1 USR2 PIPE; do
	start_held_run "$sig" - "$sig"
	kill -"$sig" $tool
	end_held_run "$sig"
	[ "$status" -gt 128 ] || fail "$sig: status $status, expected death by the signal"
	[ "$(cat "$tmp/d/keep.asm")" = old ] || fail "$sig: the old contents are lost"
	no_temporary "$sig" "$tmp/d"
done
# A signal that the caller ignored, as nohup ignores SIGHUP, stays
# ignored: the run completes.
for sig in HUP PIPE; do
	start_held_run "$sig-ignored" '' "$sig"
	kill -"$sig" $tool
	end_held_run "$sig-ignored"
	expect_written "$tmp/d/keep.asm"
done

# With standard error closed, the temporary must not take its place: the
# warnings would land in the font's source.
sed '2s/_height [0-9]*/_height 1020/' "$font" >"$tmp/warns.xbm"
"$bin" -q - 32 <"$tmp/warns.xbm" >"$tmp/quiet.asm"
close_stderr() {
	"$@" 2>&-
}
capture stderr-closed close_stderr "$bin" -o "$tmp/d/closed.asm" - 32 <"$tmp/warns.xbm"
expect_status 0
compare_files "stderr-closed: $tmp/d/closed.asm" "$tmp/quiet.asm" "$tmp/d/closed.asm"

# -o FILE while standard output is a pipe: the source goes to FILE alone,
# and the messages and status are those of the run with standard output
# a file, for a warning and for a write that fails (/dev/full) alike.
into_pipe() {
	"$@" | cat
	return "${PIPESTATUS[0]}"
}
for target in "$tmp/d/piped.asm" /dev/full; do
	"$bin" -o "$target" "$tmp/warns.xbm" 32 >"$tmp/unpiped.out" 2>"$tmp/unpiped.err"
	want_status=$? want_source=$tmp/unpiped.source
	[ -f "$target" ] && cp "$target" "$want_source"
	capture "piped-${target##*/}" into_pipe "$bin" -o "$target" "$tmp/warns.xbm" 32
	expect_status "$want_status"
	expect_stderr "$tmp/unpiped.err"
	expect_stdout /dev/null
	[ -f "$target" ] && compare_files "$run_name: $target" "$want_source" "$target"
done

# Something other than a regular file is written as a redirect would.
capture dev-null "$bin" -o /dev/null "$font" 32
expect_status 0
expect_messages
[ -c /dev/null ] || fail "dev-null: /dev/null was replaced"
# /dev/null is no terminal: --binary writes to it.
capture dev-null-binary "$bin" --binary -o /dev/null "$font" 32
expect_status 0
expect_messages
expect_stdout /dev/null
capture dev-full "$bin" -o /dev/full "$font" 32
expect_status 1
expect_messages "/dev/full: No space left on device"

# A FILE below a plain file is no path: the system's reason, for FILE as
# given, and no file made.
echo old >"$tmp/plain.txt"
capture not-a-folder sh -c 'cd "$1" && exec "$2" -o plain.txt/font.asm "$3" 32' sh "$tmp" "$bin" "$font"
expect_status 1
expect_messages "plain.txt/font.asm: Not a directory"
expect_stdout /dev/null
[ "$(cat "$tmp/plain.txt")" = old ] || fail "not-a-folder: plain.txt was changed"

# Into a pipe (which the tool may enlarge) the output is the same as into
# a file.
"$bin" "$font" 32 | cat >"$tmp/piped.asm"
compare_files "piped output" "$tmp/want.asm" "$tmp/piped.asm"

# Into a pipe the reader gets the bytes written into a file, whether it
# keeps up, pauses and reads in small pieces, or stops early: then the
# tool ends as a writer into a closed pipe does, killed by SIGPIPE or, with
# the signal ignored, telling so.
make_big_font 75000 >"$tmp/big.xbm"
"$bin" "$tmp/big.xbm" 32 >"$tmp/want-big.asm" || die "the large font does not convert"
capture "keeps up" bash -c 'set -o pipefail; "$0" "$1" 32 | cat' "$bin" "$tmp/big.xbm"
expect_status 0
expect_stdout "$tmp/want-big.asm"
expect_messages
capture "slow reader" bash -c 'set -o pipefail; "$0" "$1" 32 |
	{ sleep 0.2; dd bs=512 count=100 iflag=fullblock status=none; sleep 0.2; cat; }' "$bin" "$tmp/big.xbm"
expect_status 0
expect_stdout "$tmp/want-big.asm"
expect_messages
capture "reader stops" bash -c 'set -o pipefail; "$0" "$1" 32 | head -c 300000' "$bin" "$tmp/big.xbm"
expect_status 141
expect_stdout_prefix "$tmp/want-big.asm"
expect_messages
capture "reader stops, SIGPIPE ignored" bash -c "set -o pipefail; trap '' PIPE
	\"\$0\" \"\$1\" 32 | head -c 300000" "$bin" "$tmp/big.xbm"
expect_status 1
expect_stdout_prefix "$tmp/want-big.asm"
expect_messages "standard output: Broken pipe"

finish "output written whole or not at all"
