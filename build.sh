#!/bin/sh
# Builds fontdefb into build/, installing the compiler, CMake, libpng and
# FreeType with apt-get first where they are missing. Progress goes to
# standard error, so that standard output stays free for the tool.
set -e
cd "$(dirname "$0")"
. ./scripts/need.sh
need g++ cmake make libpng=libpng-dev zlib=zlib1g-dev libfreetype=libfreetype-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFONTDEFB_TESTS=OFF >&2
cmake --build build --target fontdefb -j "$(nproc)" >&2
