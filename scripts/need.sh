# need TOOL[=PACKAGE]...: makes sure that each TOOL is there, and installs
# with apt-get the Debian packages that bring those that are not (PACKAGE,
# by default TOOL's own name), as root or through sudo. A TOOL is a command
# on PATH or one of the checks in have() below. Where every TOOL is there,
# nothing else runs; where apt-get cannot be run, it says what to install
# and fails. Sourced, from the repository's top folder, by the build, test
# and benchmark scripts.
. ./scripts/tools.sh

# have TOOL: whether TOOL is there as the build and the tests use it.
have() {
	case $1 in
	python3) find_python >/dev/null ;;
	pil) find_pil_python >/dev/null ;;
	fonttools) find_fonttools_python >/dev/null ;;
	convert) find_convert >/dev/null ;;
	time) find_time >/dev/null ;;
	# The header where the compiler looks is where CMake finds GoogleTest
	# and libpng.
	gtest) echo '#include <gtest/gtest.h>' | "${CXX:-c++}" -x c++ -E - >/dev/null 2>&1 ;;
	libpng) echo '#include <png.h>' | "${CXX:-c++}" -x c++ -E - >/dev/null 2>&1 ;;
	zlib) echo '#include <zlib.h>' | "${CXX:-c++}" -x c++ -E - >/dev/null 2>&1 ;;
	# FreeType's headers are in a folder of their own, which CMake and
	# pkg-config name; its ft2build.h is where the compiler looks.
	libfreetype) echo '#include <ft2build.h>' | "${CXX:-c++}" -x c++ -I/usr/include/freetype2 -E - >/dev/null 2>&1 ;;
	# The console fonts the PSF reader's tests read, and the X11 misc
	# fonts the font tests read.
	console-setup-linux) [ -e /usr/share/consolefonts/Lat15-VGA8.psf.gz ] ;;
	xfonts-base) [ -f /usr/share/fonts/X11/misc/4x6.pcf.gz ] ;;
	# A TrueType pixel font the docs test and the font tests read.
	fonts-proggy) [ -f /usr/share/fonts/truetype/proggy/ProggyTiny.ttf ] ;;
	# The font files the benchmark converts, and the outline fonts the
	# font tests read: a pixel font on its grid, one on none, and one
	# drawn for print.
	fonts-misaki) [ -f /usr/share/fonts/truetype/misaki/misaki_gothic.ttf ] ;;
	fonts-unifont) [ -f /usr/share/fonts/opentype/unifont/unifont.otf ] ;;
	fonts-dotgothic16) [ -f /usr/share/fonts/truetype/dotgothic16/DotGothic16-Regular.ttf ] ;;
	fonts-dejavu-core) [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] ;;
	fonts-spleen) [ -f /usr/share/consolefonts/spleen-5x8.psfu.gz ] ;;
	libfuzzer) links_fuzz_target ;;
	*) command -v "$1" >/dev/null ;;
	esac
}

# clang links a fuzz target only where its runtime libraries are installed.
links_fuzz_target() {
	local out st
	command -v clang++ >/dev/null || return 1
	out=$(mktemp) || return 1
	echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' |
		clang++ -x c++ -fsanitize=fuzzer - -o "$out" >/dev/null 2>&1
	st=$?
	rm -f "$out"
	return $st
}

need() {
	local item missing= packages= sudo= still= tool
	for item in "$@"; do
		have "${item%%=*}" || { missing="$missing ${item%%=*}"; packages="$packages ${item#*=}"; }
	done
	[ -z "$missing" ] && return 0
	echo "missing:$missing" >&2
	if ! command -v apt-get >/dev/null; then
		echo "no apt-get here: install them with this system's package manager (Debian's packages:$packages)" >&2
		return 1
	fi
	if [ "$(id -u)" != 0 ]; then
		if ! command -v sudo >/dev/null; then
			echo "run as root: apt-get update && apt-get install -y --no-install-recommends$packages" >&2
			return 1
		fi
		sudo=sudo
	fi
	echo "installing:$packages" >&2
	$sudo apt-get update -qq >&2 || return 1
	# Wait for another apt-get or dpkg rather than fail at once.
	$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
		-o DPkg::Lock::Timeout=600 $packages >&2 || return 1
	for tool in $missing; do
		have "$tool" || still="$still $tool"
	done
	[ -z "$still" ] || { echo "still missing after apt-get:$still" >&2; return 1; }
}
