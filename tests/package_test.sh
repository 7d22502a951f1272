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
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
for tool in cpack dpkg-deb dpkg-parsechangelog lintian man gzip; do
	command -v "$tool" >/dev/null || { echo "missing $tool: run the README's test command"; exit 1; }
done

# A umask that lets the group write must not leak into the package's modes.
(umask 002 && cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 ||
	{ cat "$tmp/cpack.log"; exit 1; }
deb=$tmp/pkg/fontdefb_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $(basename "$deb") made:"; ls "$tmp/pkg"; cat "$tmp/cpack.log"; exit 1; }

# Every file with its mode and owner; every folder drwxr-xr-x root/root.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6, $1, $2 }' | LC_ALL=C sort >"$tmp/files"
cat >"$tmp/files.want" <<'EOF'
./usr/bin/fontdefb -rwxr-xr-x root/root
./usr/share/doc/fontdefb/changelog.gz -rw-r--r-- root/root
./usr/share/doc/fontdefb/copyright -rw-r--r-- root/root
./usr/share/man/man1/fontdefb.1.gz -rw-r--r-- root/root
EOF
cmp -s "$tmp/files.want" "$tmp/files" ||
	{ echo "package files differ:"; diff "$tmp/files.want" "$tmp/files"; fail=1; }
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' >"$tmp/dirs"
[ -s "$tmp/dirs" ] && { echo "folders with other modes:"; cat "$tmp/dirs"; fail=1; }

# The fields.
field() { dpkg-deb -f "$deb" "$1"; }
for f in "Package fontdefb" "Version $version" "Architecture $(dpkg --print-architecture)"; do
	[ "$(field "${f%% *}")" = "${f#* }" ] || { echo "${f%% *}: $(field "${f%% *}"), want ${f#* }"; fail=1; }
done
[[ $(field Installed-Size) =~ ^[1-9][0-9]*$ ]] || { echo "Installed-Size: $(field Installed-Size)"; fail=1; }
[[ $(field Maintainer) =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\.[a-z]+\>$ ]] ||
	{ echo "Maintainer is not NAME <ADDRESS>: $(field Maintainer)"; fail=1; }
# dpkg-shlibdeps gives versions; the fallback must name the same packages.
depends=$(field Depends)
names() { tr , '\n' | sed 's/(.*)//; s/ //g' | sort; }
if [[ $depends != *"(>="* ]]; then
	echo "Depends without versions ($depends): dpkg-shlibdeps was not found when the build was configured"; fail=1
elif [ "$(names <<<"$depends")" != "$(names <<<"$fallback")" ]; then
	echo "the fallback Depends ($fallback) names other packages than dpkg-shlibdeps ($depends)"; fail=1
fi

# lintian's errors and warnings (infos are not shown).
if ! lintian --allow-root "$deb" >"$tmp/lintian.log" 2>&1; then
	echo "lintian failed:"; cat "$tmp/lintian.log"; fail=1
elif grep -E '^[EW]: ' "$tmp/lintian.log"; then
	fail=1
fi

dpkg-deb -x "$deb" "$tmp/root"
usr=$tmp/root/usr

# The tool converts as the build's own.
"$bin" "$src/examples/font32.xbm" 32 >"$tmp/want.asm"
"$usr/bin/fontdefb" "$src/examples/font32.xbm" 32 >"$tmp/got.asm" 2>"$tmp/got.err"
st=$?
[ $st = 0 ] || { echo "the packaged tool: status $st"; fail=1; }
[ -s "$tmp/got.err" ] && { echo "the packaged tool wrote messages:"; cat "$tmp/got.err"; fail=1; }
grep -q DEFB "$tmp/want.asm" && cmp -s "$tmp/want.asm" "$tmp/got.asm" ||
	{ echo "the packaged tool's output differs from the build's"; fail=1; }

# The compressed files are the build's, through gzip -9n: no name, no time
# stamp, best compression.
for f in man/man1/fontdefb.1:man/fontdefb.1 doc/fontdefb/changelog:doc/changelog; do
	gzip -9nc "$build/${f#*:}" | cmp -s - "$usr/share/${f%%:*}.gz" ||
		{ echo "usr/share/${f%%:*}.gz is not gzip -9n of the build's ${f#*:}"; fail=1; }
done

# The changelog is for this version, by the package's maintainer.
gzip -dc "$usr/share/doc/fontdefb/changelog.gz" >"$tmp/changelog"
for f in Version:"$version" Maintainer:"$(field Maintainer)"; do
	got=$(dpkg-parsechangelog -l "$tmp/changelog" -S "${f%%:*}")
	[ "$got" = "${f#*:}" ] || { echo "changelog ${f%%:*}: $got, want ${f#*:}"; fail=1; }
done

# The copyright file holds LICENSE's copyright line and terms.
copyright=$usr/share/doc/fontdefb/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
	{ echo "copyright: not in the machine-readable format"; fail=1; }
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" "$copyright" ||
	{ echo "copyright: not LICENSE's copyright line"; fail=1; }
sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$tmp/terms"
sed '1,/^Copyright (c) /d' "$src/LICENSE" | sed '1{/^$/d}' >"$tmp/terms.want"
cmp -s "$tmp/terms.want" "$tmp/terms" ||
	{ echo "copyright: the license text is not LICENSE's"; diff "$tmp/terms.want" "$tmp/terms" | head; fail=1; }

# man renders the packaged page, with the version in its footer.
MANPAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$usr/share/man/man1/fontdefb.1.gz" >"$tmp/man.txt" 2>"$tmp/man.err"
st=$?
[ $st = 0 ] || { echo "man -l: status $st"; fail=1; }
[ -s "$tmp/man.err" ] && { echo "man -l wrote messages:"; cat "$tmp/man.err"; fail=1; }
grep -q '^NAME' "$tmp/man.txt" && grep -q 'fontdefb - convert an XBM bitmap font' "$tmp/man.txt" ||
	{ echo "man -l: no NAME section"; head -20 "$tmp/man.txt"; fail=1; }
tail -1 "$tmp/man.txt" | grep -q "^fontdefb $version .*FONTDEFB(1)\$" ||
	{ echo "man -l footer: $(tail -1 "$tmp/man.txt")"; fail=1; }

[ $fail = 0 ] && echo "packaged: $(basename "$deb"), lintian clean"
exit $fail
