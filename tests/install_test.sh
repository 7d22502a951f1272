#!/bin/bash
# cmake --install puts the tool and its manual page, uncompressed, under a
# prefix; the page's header carries the project's version.
#
#   install_test.sh BUILD_DIR VERSION
set -u
build=$(cd "$1" && pwd) version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
	{ cat "$tmp/install.log"; exit 1; }
(cd "$tmp/prefix" && find . -type f | sort) >"$tmp/files"
printf '%s\n' ./bin/fontdefb ./share/man/man1/fontdefb.1 | cmp -s - "$tmp/files" ||
	{ echo "installed files:"; cat "$tmp/files"; fail=1; }
[ -x "$tmp/prefix/bin/fontdefb" ] || { echo "bin/fontdefb is not executable"; fail=1; }
th=$(head -1 "$tmp/prefix/share/man/man1/fontdefb.1")
[[ $th == ".TH FONTDEFB 1 "*" \"fontdefb $version\" "* ]] ||
	{ echo "manual page header: $th"; fail=1; }

[ $fail = 0 ] && echo "installed under a prefix"
exit $fail
