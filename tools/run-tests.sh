#!/bin/sh
# Installs what is missing, builds and runs the whole test suite: display
# tests under Xvfb, audio tests against a JACK dummy server started here;
# then the sound tests once more under ThreadSanitizer and the whole suite
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
cd "$(dirname "$0")/.."
tools/install-packages.sh
tools/build.sh
rc=0
tools/ctest-harness.sh "$@" || rc=$?
tools/test-sound.sh || rc=$?
tools/test-asan.sh || rc=$?
exit $rc
