#!/bin/bash
# Fresh build folders of the sources, configured as on machines that lack
# what the tests need: without GoogleTest the tool still builds and
# installs, and a build that asks for what cannot be had stops at
# configure time, saying what to install.
#
#   configure_test.sh SOURCE_DIR
set -u
src=$1
. "$(dirname "$0")/lib.sh"

# configure NAME STATUS MESSAGE [ARGS...]: cmake -S SOURCE_DIR -B NAME ARGS
# exits with STATUS (0, or 1 for an error) and says MESSAGE.
configure() {
	local name=$1 want=$2 message=$3
	shift 3
	cmake -S "$src" -B "$tmp/$name" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@" >"$tmp/$name.log" 2>&1
	local st=$?
	# cmake breaks its messages into lines.
	tr -s ' \n' ' ' <"$tmp/$name.log" | grep -qF "$message" && [ $st = "$want" ] ||
		{ fail "$name: status $st, want $want, and \"$message\":"; tail -15 "$tmp/$name.log"; }
}

configure plain 0 "GoogleTest not found, so the tests are not built: install it (Debian: libgtest-dev)"
cmake --build "$tmp/plain" -j 4 >"$tmp/build.log" 2>&1 || { fail "plain: the build failed:"; tail -20 "$tmp/build.log"; }
DESTDIR=$tmp/root cmake --install "$tmp/plain" --prefix /usr >"$tmp/install.log" 2>&1 ||
	{ fail "plain: the install failed:"; cat "$tmp/install.log"; }
[ -x "$tmp/root/usr/bin/fontdefb" ] && [ -f "$tmp/root/usr/share/man/man1/fontdefb.1" ] ||
	fail "plain: the tool and its page are not installed"

configure tests-on 1 "need GoogleTest, which was not found: install it (Debian: libgtest-dev)" -DFONTDEFB_TESTS=ON
configure no-freetype 1 "Font files need FreeType 2, which was not found: install it (Debian: libfreetype-dev)" \
	-DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON
configure fuzz-on-gcc 1 "The fuzz build (FONTDEFB_FUZZ) needs clang" -DFONTDEFB_FUZZ=ON -DCMAKE_CXX_COMPILER=g++

finish "builds without GoogleTest; stops early where it cannot build"
