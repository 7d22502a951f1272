#!/bin/bash
# cpack -G DEB makes a package that lintian accepts without errors or
# warnings, holding the tool, its compressed manual page, the copyright
# file and the changelog. The package is unpacked in a scratch folder and
# never installed: its tool must convert the sample as the build's own
# does, and man must render its page.
#
#   package_test.sh BUILD_DIR BINARY SOURCE_DIR VERSION FALLBACK_DEPENDS
#
# FALLBACK_DEPENDS is the Depends the package gets where dpkg-shlibdeps is
# missing; it must name the packages that dpkg-shlibdeps finds.
set -u
build=$(cd "$1" && pwd) bin=$2 src=$3 version=$4 fallback=$5
. "$(dirname "$0")/lib.sh"
need_tools cpack dpkg-deb dpkg-parsechangelog lintian man gzip

# A umask that lets the group write must not leak into the package's modes.
(umask 002 && cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 ||
	{ cat "$tmp/cpack.log"; die "cpack failed"; }
deb=$tmp/pkg/fontdefb_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$tmp/pkg"; cat "$tmp/cpack.log"; die "no $(basename "$deb") made (above: what was made, and cpack's log)"; }

# Every file with its mode and owner; every folder drwxr-xr-x root/root.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6, $1, $2 }' | LC_ALL=C sort >"$tmp/files"
cat >"$tmp/files.want" <<'EOF'
./usr/bin/fontdefb -rwxr-xr-x root/root
./usr/share/doc/fontdefb/changelog.gz -rw-r--r-- root/root
./usr/share/doc/fontdefb/copyright -rw-r--r-- root/root
./usr/share/man/man1/fontdefb.1.gz -rw-r--r-- root/root
EOF
cmp -s "$tmp/files.want" "$tmp/files" ||
	{ fail "package files differ:"; diff "$tmp/files.want" "$tmp/files"; }
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' >"$tmp/dirs"
[ -s "$tmp/dirs" ] && { fail "folders with other modes:"; cat "$tmp/dirs"; }

# The fields.
field() { dpkg-deb -f "$deb" "$1"; }
for f in "Package fontdefb" "Version $version" "Architecture $(dpkg --print-architecture)"; do
	[ "$(field "${f%% *}")" = "${f#* }" ] || fail "${f%% *}: $(field "${f%% *}"), want ${f#* }"
done
[[ $(field Installed-Size) =~ ^[1-9][0-9]*$ ]] || fail "Installed-Size: $(field Installed-Size)"
[[ $(field Maintainer) =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\.[a-z]+\>$ ]] ||
	fail "Maintainer is not NAME <ADDRESS>: $(field Maintainer)"
# dpkg-shlibdeps gives versions; the fallback must name the same packages.
depends=$(field Depends)
names() { tr , '\n' | sed 's/(.*)//; s/ //g' | sort; }
if [[ $depends != *"(>="* ]]; then
	fail "Depends without versions ($depends): dpkg-shlibdeps was not found when the build was configured"
elif [ "$(names <<<"$depends")" != "$(names <<<"$fallback")" ]; then
	fail "the fallback Depends ($fallback) names other packages than dpkg-shlibdeps ($depends)"
fi

# lintian's errors and warnings (infos are not shown).
if ! lintian --allow-root "$deb" >"$tmp/lintian.log" 2>&1; then
	fail "lintian failed:"; cat "$tmp/lintian.log"
elif grep -E '^[EW]: ' "$tmp/lintian.log"; then
	fail "lintian: errors or warnings (above)"
fi

dpkg-deb -x "$deb" "$tmp/root"
usr=$tmp/root/usr

# The tool converts as the build's own.
"$bin" "$src/examples/font32.xbm" 32 >"$tmp/want.asm"
grep -q DEFB "$tmp/want.asm" || fail "the build's tool writes no DEFB line"
capture packaged-tool "$usr/bin/fontdefb" "$src/examples/font32.xbm" 32
expect_status 0
expect_messages
expect_stdout "$tmp/want.asm"

# The compressed files are the build's, through gzip -9n: no name, no time
# stamp, best compression.
for f in man/man1/fontdefb.1:man/fontdefb.1 doc/fontdefb/changelog:doc/changelog; do
	gzip -9nc "$build/${f#*:}" | cmp -s - "$usr/share/${f%%:*}.gz" ||
		fail "usr/share/${f%%:*}.gz is not gzip -9n of the build's ${f#*:}"
done

# The changelog is for this version, by the package's maintainer.
gzip -dc "$usr/share/doc/fontdefb/changelog.gz" >"$tmp/changelog"
for f in Version:"$version" Maintainer:"$(field Maintainer)"; do
	got=$(dpkg-parsechangelog -l "$tmp/changelog" -S "${f%%:*}")
	[ "$got" = "${f#*:}" ] || fail "changelog ${f%%:*}: $got, want ${f#*:}"
done

# The copyright file holds LICENSE's copyright line and terms.
copyright=$usr/share/doc/fontdefb/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
	fail "copyright: not in the machine-readable format"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" "$copyright" ||
	fail "copyright: not LICENSE's copyright line"
sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$tmp/terms"
sed '1,/^Copyright (c) /d' "$src/LICENSE" | sed '1{/^$/d}' >"$tmp/terms.want"
cmp -s "$tmp/terms.want" "$tmp/terms" ||
	{ fail "copyright: the license text is not LICENSE's"; diff "$tmp/terms.want" "$tmp/terms" | head; }

# man renders the packaged page, with the version in its footer.
capture man env MANPAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$usr/share/man/man1/fontdefb.1.gz"
expect_status 0
expect_messages
mv "$tmp/man.out" "$tmp/man.txt"
grep -q '^NAME' "$tmp/man.txt" && grep -q 'fontdefb - convert bitmap fonts to Z80 assembler' "$tmp/man.txt" ||
	{ fail "man -l: no NAME section"; head -20 "$tmp/man.txt"; }
tail -1 "$tmp/man.txt" | grep -q "^fontdefb $version .*FONTDEFB(1)\$" ||
	fail "man -l footer: $(tail -1 "$tmp/man.txt")"

finish "packaged: $(basename "$deb"), lintian clean"
