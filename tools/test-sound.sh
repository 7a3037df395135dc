#!/bin/sh
# Builds the sound layer's and the sound engine's tests with ThreadSanitizer
# into build-tsan/ and runs them.
# Any report fails the run. The device tests start JACK dummy servers of
# their own, in a /dev/shm of this run's own where the system allows
# (tools/test-shm.sh). Arguments go to ctest (for example -R sound_voice).
set -e
cd "$(dirname "$0")/.."
. tools/test-shm.sh
vq_own_shm tools/test-sound.sh "$@"
TARGETS="sound_thread_test sound_delay_test sound_voice_test sound_loader_test sound_device_test sounder_test sounder_race_test"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan -j"${VQ_JOBS:-$(nproc)}" --target $TARGETS
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$(pwd)/tools/tsan-suppressions.txt"
export JACK_NO_AUDIO_RESERVATION=1
cd build-tsan
# Some kernels place memory where ThreadSanitizer cannot work; without
# address randomisation it always can.
RUN=""
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  RUN="setarch $(uname -m) -R"
fi
# The device test's server-loss cases run as a test of their own.
TESTS="$TARGETS sound_device_server_loss_test"
$RUN ctest --output-on-failure -j2 -R "^($(echo $TESTS | tr ' ' '|'))\$" "$@"
