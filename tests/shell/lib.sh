# What every shell suite shares; sourced (bash), after the suite has read
# its arguments. It gives:
#
# - $tmp, a scratch folder removed at exit;
# - the failure count: fail MESSAGE says what is wrong and counts it,
#   passed tells whether nothing has failed yet, finish [MESSAGE] ends the
#   suite (saying MESSAGE if nothing failed) with status 0 or 1, and
#   die MESSAGE ends it at once with status 1;
# - capture NAME COMMAND... runs a command with its standard output, its
#   standard error and its exit status kept apart, and the expect_*
#   checks look at what the last captured run left; each returns 1 where
#   it fails.
# - refused NAME MESSAGE ARGS... for a run of $bin (the suite's binary)
#   that must fail with MESSAGE alone and write nothing.
#
# Messages name the run or the file that failed, first, then what was
# expected.

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
	printf '%s\n' "$1"
	failures=$((failures + 1))
}

passed() {
	[ "$failures" = 0 ]
}

finish() {
	passed || exit 1
	[ -n "${1:-}" ] && printf '%s\n' "$1"
	exit 0
}

die() {
	printf '%s\n' "$1"
	exit 1
}

# die_missing WHAT: the suite cannot run without WHAT.
die_missing() {
	die "missing $1: run the README's test command"
}

# need_tools COMMAND...: each COMMAND is on PATH.
need_tools() {
	local tool
	for tool in "$@"; do
		command -v "$tool" >/dev/null || die_missing "$tool"
	done
}

# show_difference WANT GOT: where two files part, for a reader: the first
# byte that differs, then the differing lines, cut short, with control
# characters made visible (^M for a CR).
show_difference() {
	cmp "$1" "$2" 2>&1 | sed 's/^/  /'
	diff -a "$1" "$2" | head -20 | cut -c 1-200 | cat -v
}

# compare_files WHAT WANT GOT: GOT holds the bytes of WANT, else fails with
# "WHAT differs from WANT" and where.
compare_files() {
	cmp -s "$2" "$3" && return 0
	fail "$1 differs from $2:"
	show_difference "$2" "$3"
	return 1
}

# capture NAME COMMAND [ARG...]: runs COMMAND, standard input left as it
# is, with standard output into $tmp/NAME.out and standard error into
# $tmp/NAME.err; $status is its exit status. NAME is the run's name in the
# checks' reports.
capture() {
	run_name=$1
	shift
	"$@" >"$tmp/$run_name.out" 2>"$tmp/$run_name.err"
	status=$?
}

# collect NAME PID: waits for PID, a run started in the background with
# its output in $tmp/NAME.out and $tmp/NAME.err, and makes it the last run.
collect() {
	run_name=$1
	wait "$2"
	status=$?
}

# expect_status N: the last run exited with status N.
expect_status() {
	[ "$status" = "$1" ] && return 0
	fail "$run_name: exit status $status, expected $1"
	return 1
}

# expect_stdout FILE: the last run wrote FILE's bytes to standard output
# (/dev/null: nothing).
expect_stdout() {
	compare_files "$run_name: standard output" "$1" "$tmp/$run_name.out"
}

# expect_stdout_prefix FILE: the last run wrote a part of FILE from its
# start, neither nothing nor all of it, as a run that stopped on a failure
# does.
expect_stdout_prefix() {
	local got=$tmp/$run_name.out size full
	size=$(stat -c %s "$got") full=$(stat -c %s "$1")
	[ "$size" -gt 0 ] && [ "$size" -lt "$full" ] && cmp -s -n "$size" "$1" "$got" && return 0
	fail "$run_name: standard output ($size of $full bytes) is not the start of $1"
	return 1
}

# expect_stderr FILE: the last run wrote FILE's bytes to standard error.
expect_stderr() {
	compare_files "$run_name: standard error" "$1" "$tmp/$run_name.err"
}

# expect_messages [LINE...]: the last run wrote these lines to standard
# error and nothing else; with no LINE, nothing at all.
expect_messages() {
	if [ $# = 0 ]; then
		expect_stderr /dev/null
	else
		printf '%s\n' "$@" >"$tmp/$run_name.err.want"
		expect_stderr "$tmp/$run_name.err.want"
	fi
}

# expect_messages_match REGEX: the last run wrote at least one line to
# standard error, and each matches the extended regular expression REGEX.
expect_messages_match() {
	local err=$tmp/$run_name.err
	[ -s "$err" ] && ! grep -qvE -- "$1" "$err" && return 0
	fail "$run_name: expected messages each matching '$1', got:"
	head -c 300 "$err"
	return 1
}

# refused NAME MESSAGE ARGS...: runs $bin with ARGS as capture does, and
# expects status 1, nothing written and MESSAGE told.
refused() {
	local name=$1 message=$2
	shift 2
	capture "$name" "$bin" "$@"
	expect_status 1
	expect_stdout /dev/null
	expect_messages "$message"
}

# make_big_font LINES: an XBM font 8 pixels wide of LINES data lines of 8
# literals each, the same bytes every time, on standard output.
make_big_font() {
	awk -v lines="$1" 'BEGIN {
		printf "#define big_width 8\n#define big_height %d\nstatic unsigned char big_bits[] = {\n", lines * 8
		for (i = 0; i < lines; i++) {
			line = "  "
			for (j = 0; j < 8; j++)
				line = line sprintf(" 0x%02x,", (i * 8 + j) * 37 % 256)
			print line
		}
		print "};"
	}'
}

# draw_sample MODE:NAME: the sample drawing examples/NAME.txt of that mode
# as its bytes ($want) and as a PBM image ($tmp/fontMODE.pbm), for the
# suites that save it with other tools; sets mode, drawing and want.
# Needs $examples and $py.
draw_sample() {
	mode=${1%%:*} drawing=$examples/${1#*:}.txt
	want=$tmp/font$mode.bytes
	$py "$examples/drawing.py" bytes "$drawing" >"$want" &&
		$py "$examples/drawing.py" pbm "$drawing" >"$tmp/font$mode.pbm" ||
		fail "$1: drawing.py failed"
}
