#!/bin/sh
# Installs what the build and the tests need, builds fontdefb with its
# tests, and runs them all.
set -e
cd "$(dirname "$0")"
. ./scripts/need.sh
need g++ cmake make libgtest-dev python3 pasmo z80asm binutils-z80
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release
cmake --build build/test -j "$(nproc)"
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
