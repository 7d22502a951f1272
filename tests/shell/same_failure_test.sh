#!/bin/bash
# A failed write is told the same in every run: the same input, with the
# same write failing at the same output byte, gives the same messages, the
# same exit status and the same bytes out, every time. Each failure below
# is made to happen at the same byte in every run (the fault library, a
# file size limit, /dev/full), into standard output and with -o, and each
# is run 20 times against what it must give.
#
#   same_failure_test.sh BINARY FAULT_LIBRARY
#
# In a sanitizer build the runtime wants to be the first library loaded;
# the preloaded one goes before it, which is harmless here, so that check
# is turned off.
set -u
bin=$1 lib=$2
. "$(dirname "$0")/lib.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# The font: a literal with three hex digits near its start, told before
# any write, and one with a sign (another warning, told apart) far past
# where the writes fail, which a run that read on after the failure would
# tell too.
font=$tmp/font.xbm
make_big_font 60000 | awk 'NR == 14 { print "   0x1ff," } NR == 50004 { print "   0x-1," } { print }' >"$font"
early="$font:14: warning: 0x1ff has more than two hex digits: fontdefb takes 0x1f from it and passes over the rest; write each byte as 0x and two hex digits"
"$bin" -q "$font" 32 >"$tmp/whole.asm" || die "the font does not convert"
# Where the writes fail: 1 MiB in, eight blocks of the writer's (a file size limit
# is in KiB).
limit=1048576
[ "$(stat -c %s "$tmp/whole.asm")" -gt $((2 * limit)) ] || die "the font's output is too short for the test"

into_pipe() {
	set -o pipefail
	env LD_PRELOAD="$lib" FAULT_WRITE_BYTE=$limit FAULT_WRITE_ERRNO=EPIPE "$@" | cat
}
into_full_disk() {
	env LD_PRELOAD="$lib" FAULT_OUT_PATH="$tmp/.fontdefb-" FAULT_WRITE_BYTE=$limit "$@"
}
under_size_limit() {
	(ulimit -f $((limit / 1024)); trap '' XFSZ; exec "$@")
}
into_dev_full() {
	"$@" >/dev/full
}
as_is() {
	"$@"
}

# name | how | -o FILE, or - | status | bytes out (-: none looked at) | what is told after the warning
while IFS='|' read -r name how out want bytes msg; do
	case $name in '' | '#'*) continue ;; esac
	read -r name how out want bytes <<<"$name $how $out $want $bytes"
	msg=${msg# }
	args=()
	case $out in
	-) ;;
	/*) args=(-o "$out") ;;
	*) args=(-o "$tmp/$out") ;;
	esac
	printf '%s\n%s\n' "$early" "${msg//TMP/$tmp}" >"$tmp/$name.want"
	for i in $(seq 20); do
		capture "$name, run $i" "$how" timeout 30 "$bin" "${args[@]}" "$font" 32
		expect_status "$want" || break
		expect_stderr "$tmp/$name.want" || break
		if [ "$bytes" != - ]; then
			got=$(stat -c %s "$tmp/$run_name.out")
			[ "$got" = "$bytes" ] || { fail "$run_name: $got bytes out, expected $bytes"; break; }
			cmp -s -n "$bytes" "$tmp/whole.asm" "$tmp/$run_name.out" ||
				{ fail "$run_name: the bytes out are not the start of the output"; break; }
		fi
		if [ "$out" != - ] && [ -e "$tmp/$out" ]; then
			fail "$run_name: $out was left behind"
			break
		fi
	done
done <<EOF
# name           | how              | -o       | status | bytes  | message
pipe-epipe       | into_pipe        | -        | 1      | $limit | standard output: Broken pipe
file-enospc      | into_full_disk   | font.asm | 1      | 0      | TMP/font.asm: No space left on device
stdout-fsize     | under_size_limit | -        | 1      | $limit | standard output: File too large
file-fsize       | under_size_limit | font.asm | 1      | 0      | TMP/font.asm: File too large
stdout-dev-full  | into_dev_full    | -        | 1      | -      | standard output: No space left on device
file-dev-full    | as_is            | /dev/full| 1      | 0      | /dev/full: No space left on device
EOF

finish "failed writes told the same in every run"
