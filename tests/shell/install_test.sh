#!/bin/bash
# cmake --install puts the tool and its manual page, uncompressed, under a
# prefix; the page's header carries the project's version.
#
#   install_test.sh BUILD_DIR VERSION
set -u
build=$(cd "$1" && pwd) version=$2
. "$(dirname "$0")/lib.sh"

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
	{ cat "$tmp/install.log"; die "cmake --install failed"; }
(cd "$tmp/prefix" && find . -type f | sort) >"$tmp/files"
printf '%s\n' ./bin/fontdefb ./share/man/man1/fontdefb.1 | cmp -s - "$tmp/files" ||
	{ fail "installed files:"; cat "$tmp/files"; }
[ -x "$tmp/prefix/bin/fontdefb" ] || fail "bin/fontdefb is not executable"
th=$(head -1 "$tmp/prefix/share/man/man1/fontdefb.1")
[[ $th == ".TH FONTDEFB 1 "*" \"fontdefb $version\" "* ]] ||
	fail "manual page header: $th"

finish "installed under a prefix"
