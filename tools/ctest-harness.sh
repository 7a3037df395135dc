#!/bin/sh
# Runs CTest with the services the tests need: an X server and a JACK dummy
# server of this run's own (tools/test-services.sh), stopped by their PIDs
# afterwards, in a /dev/shm of this run's own where the system allows
# (tools/test-shm.sh). VQ_BUILD_DIR names another build folder beside build/
# (for example build-asan). Arguments go to ctest.
cd "$(dirname "$0")/.." || exit 1
. tools/test-shm.sh
vq_own_shm tools/ctest-harness.sh "$@"
. tools/test-services.sh
cd "${VQ_BUILD_DIR:-build}" || exit 1
vq_start_x || exit 1
vq_start_jack
ctest --output-on-failure -j2 "$@"
