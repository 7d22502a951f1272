#!/bin/bash
# Runs fontdefb once and checks its standard output, standard error and
# exit status apart.
#
#   cli_test.sh BINARY OUT ERR STATUS INPUT OUTPUT [ARGS...]
#
# The expected output is the file OUT.out and the expected messages ERR.err,
# in the current directory; a missing file means nothing may be written.
# INPUT is what standard input is: "none" (the terminal's or CI's, unread),
# "file:NAME" (redirected from NAME) or "pipe:NAME" (NAME piped in). OUTPUT
# is where standard output goes: "pipe" (captured), "closed", or a file such
# as /dev/full, whose contents are not checked. The binary runs under the
# name "fontdefb".
bin=$1 out=$2 err=$3 status=$4 input=$5 output=$6
shift 6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

run() {
	case $output in
	pipe)   (exec -a fontdefb "$bin" "$@" >"$tmp/out" 2>"$tmp/err") ;;
	closed) (exec -a fontdefb "$bin" "$@" >&- 2>"$tmp/err") ;;
	*)      (exec -a fontdefb "$bin" "$@" >"$output" 2>"$tmp/err") ;;
	esac
}
case $input in
file:*) run "$@" <"${input#file:}" ;;
pipe:*) cat "${input#pipe:}" | run "$@" ;;
*)      run "$@" ;;
esac
got=$?
[ -e "$tmp/out" ] || : >"$tmp/out"

fail=0
if [ "$got" != "$status" ]; then
	echo "$out: exit status $got, expected $status"
	fail=1
fi
for stream in out err; do
	if [ $stream = out ]; then want=$out.out; else want=$err.err; fi
	[ -e "$want" ] || want=/dev/null
	[ "$stream" = out ] && [ "$output" != pipe ] && continue
	if ! cmp -s "$want" "$tmp/$stream"; then
		echo "$out: std$stream differs from $want:"
		diff <(od -c "$want") <(od -c "$tmp/$stream") | head -20
		fail=1
	fi
done
exit $fail
