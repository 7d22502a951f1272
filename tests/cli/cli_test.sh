#!/bin/bash
# Runs fontdefb once and checks its standard output, standard error and
# exit status apart.
#
#   cli_test.sh BINARY OUT ERR STATUS INPUT OUTPUT [ARGS...]
#
# The expected output is the file OUT.out and the expected messages ERR.err,
# relative to the current directory; a missing file means nothing may be
# written. INPUT is what standard input is: "none" (the terminal's or CI's,
# unread), "file:NAME" (redirected from NAME) or "pipe:NAME" (NAME piped
# in). OUTPUT is where standard output goes: "pipe" (captured), "closed", or
# a file such as /dev/full, whose contents are not checked. The binary runs
# under the name "fontdefb".
set -u
bin=$1 out=$2 err=$3 want_status=$4 input=$5 output=$6
shift 6
. "$(dirname "$0")/../shell/lib.sh"

# run_as_fontdefb ARGS...: the binary, named fontdefb, its standard output
# where OUTPUT says.
run_as_fontdefb() {
	case $output in
	pipe)   (exec -a fontdefb "$bin" "$@") ;;
	closed) (exec -a fontdefb "$bin" "$@" >&-) ;;
	*)      (exec -a fontdefb "$bin" "$@" >"$output") ;;
	esac
}
# expected FILE: FILE, or /dev/null where there is none.
expected() {
	if [ -e "$1" ]; then echo "$1"; else echo /dev/null; fi
}

name=${out##*/}
case $input in
file:*) capture "$name" run_as_fontdefb "$@" <"${input#file:}" ;;
pipe:*) capture "$name" run_as_fontdefb "$@" < <(cat "${input#pipe:}") ;;
*)      capture "$name" run_as_fontdefb "$@" ;;
esac
expect_status "$want_status"
[ "$output" = pipe ] && expect_stdout "$(expected "$out.out")"
expect_stderr "$(expected "$err.err")"
finish
