#!/bin/sh
# Installs what the build and the tests need, then builds and runs every
# test three times over: in a release build, in clang's Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and as bounded fuzz
# runs of the XBM, the PNG, the font-file and the FZX readers
# (FUZZ_SECONDS in all, default 60) under clang's libFuzzer.
set -e
cd "$(dirname "$0")"
. ./scripts/need.sh
need g++ clang++=clang libfuzzer=libclang-rt-dev cmake make gtest=libgtest-dev libpng=libpng-dev zlib=zlib1g-dev \
	libfreetype=libfreetype-dev bdftopcf=xfonts-utils fonttosfnt=xfonts-utils xfonts-base fonttools=python3-fonttools \
	python3 pil=python3-pil time pasmo z80asm z80-unknown-coff-as=binutils-z80 \
	convert=imagemagick pbmtoxbm=netpbm atobm=x11-apps groff=groff-base \
	dpkg-shlibdeps=dpkg-dev file gzip lintian man=man-db script=bsdutils console-setup-linux \
	fonts-proggy fonts-misaki fonts-dotgothic16 fonts-dejavu-core fonts-spleen fonts-unifont
jobs=$(nproc)

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DFONTDEFB_TESTS=ON -DFONTDEFB_WERROR=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# clang's Debug build with the sanitizers: unoptimised, it shows what an
# optimised build happens to survive (two types of one name in the
# program, an ODR violation, crashed it).
CXX=clang++ cmake -S . -B build/clang-sanitize -DCMAKE_BUILD_TYPE=Debug -DFONTDEFB_TESTS=ON -DFONTDEFB_SANITIZE=ON \
	-DFONTDEFB_WERROR=ON
cmake --build build/clang-sanitize -j "$jobs"
ctest --test-dir build/clang-sanitize --output-on-failure -j "$jobs"

# clang builds the fuzz targets with their sanitizers.
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFONTDEFB_FUZZ=ON -DFONTDEFB_WERROR=ON
cmake --build build/fuzz -j "$jobs"
# fuzz TARGET SECONDS CORPUS SEEDS: runs a fuzz target. The corpus is kept
# in the build folder, so that each run starts from what the last one
# reached.
fuzz() {
	mkdir -p "$3"
	build/fuzz/tests/fuzz/"$1" -max_total_time="$2" -max_len=65536 -print_final_stats=1 \
		-artifact_prefix=build/fuzz/ "$3" "$4" 2>build/fuzz/"$1".log ||
		{ tail -40 build/fuzz/"$1".log; exit 1; }
	grep -E '^stat::number_of_executed_units|^Done' build/fuzz/"$1".log
}
# The XBM reader, the PNG reader, the font-file readers and the FZX
# reader share the time, a quarter each.
seconds=${FUZZ_SECONDS:-60}
quarter=$((seconds / 4 > 0 ? seconds / 4 : 1))
fuzz fuzz_convert $((seconds - 3 * quarter > 0 ? seconds - 3 * quarter : 1)) build/fuzz/corpus tests/fuzz/fuzz_convert_corpus
fuzz fuzz_png $quarter build/fuzz/corpus-png tests/fuzz/fuzz_png_corpus
fuzz fuzz_font $quarter build/fuzz/corpus-font tests/fuzz/fuzz_font_corpus
fuzz fuzz_fzx $quarter build/fuzz/corpus-fzx tests/fuzz/fuzz_fzx_corpus
