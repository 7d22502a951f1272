#!/bin/bash
# Runs fontdefb once and checks its standard output, standard error and
# exit status apart.
#
#   cli_test.sh BINARY NAME STATUS OUTPUT [ARGS...]
#
# The expected output is NAME.out and the expected messages NAME.err, in
# the current directory; a missing file means nothing may be written.
# OUTPUT is where standard output goes: "pipe" (captured), "closed", or a
# file such as /dev/full, whose contents are not checked. The binary runs
# under the name "fontdefb".
bin=$1 name=$2 status=$3 output=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

case $output in
pipe)   (exec -a fontdefb "$bin" "$@" >"$tmp/out" 2>"$tmp/err") ;;
closed) (exec -a fontdefb "$bin" "$@" >&- 2>"$tmp/err") ;;
*)      (exec -a fontdefb "$bin" "$@" >"$output" 2>"$tmp/err") ;;
esac
got=$?
[ -e "$tmp/out" ] || : >"$tmp/out"

fail=0
if [ "$got" != "$status" ]; then
	echo "$name: exit status $got, expected $status"
	fail=1
fi
for stream in out err; do
	want=$name.$stream
	[ -e "$want" ] || want=/dev/null
	[ "$stream" = out ] && [ "$output" != pipe ] && continue
	if ! cmp -s "$want" "$tmp/$stream"; then
		echo "$name: std$stream differs from $want:"
		diff <(od -c "$want") <(od -c "$tmp/$stream") | head -20
		fail=1
	fi
done
exit $fail
