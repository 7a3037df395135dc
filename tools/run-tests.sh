#!/bin/sh
# Installs what is missing, builds and runs the whole test suite: display
# tests under Xvfb, audio tests against a JACK dummy server started here.
set -e
cd "$(dirname "$0")/.."
tools/install-packages.sh
tools/build.sh
exec tools/ctest-harness.sh "$@"
