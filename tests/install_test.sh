#!/bin/bash
# cmake --install puts the tool and its manual page under a prefix, and
# cpack -G DEB makes a package that holds both, with its metadata.
#
#   install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
	{ cat "$tmp/install.log"; exit 1; }
for f in bin/fontdefb share/man/man1/fontdefb.1; do
	[ -f "$tmp/prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
[ -x "$tmp/prefix/bin/fontdefb" ] || { echo "bin/fontdefb is not executable"; fail=1; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 ||
	{ cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/pkg/fontdefb_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
	echo "no package made"; cat "$tmp/cpack.log"; exit 1
fi
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/fontdefb ./usr/share/man/man1/fontdefb.1; do
	grep -q " $f\$" <<<"$contents" || { echo "package lacks $f"; fail=1; }
done
for field in Package Version Architecture Maintainer Description Section Depends; do
	[ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "package has no $field"; fail=1; }
done

[ $fail = 0 ] && echo "installed and packaged: $(basename "$deb")"
exit $fail
