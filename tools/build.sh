#!/bin/sh
# Configures build/ (the game and the tests) and builds the targets named as
# arguments, or everything when none is named. The configuration is the same
# either way, so one build folder serves both the game and the tests.
# VQ_JOBS sets the number of build jobs, as in the test scripts (default: one
# per core).
set -e
cd "$(dirname "$0")/.."
if [ -x tools/fetch-fonts.sh ]; then tools/fetch-fonts.sh || true; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -gt 0 ]; then set -- --target "$@"; fi
cmake --build build -j"${VQ_JOBS:-$(nproc)}" "$@"
