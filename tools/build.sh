#!/bin/sh
# Configures and builds the game and the tests into build/.
set -e
cd "$(dirname "$0")/.."
if [ -x tools/fetch-fonts.sh ]; then tools/fetch-fonts.sh || true; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
