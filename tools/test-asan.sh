#!/bin/sh
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs every test there, under the same X server and JACK
# dummy server as the plain run. A memory error, undefined behaviour or a leak
# fails its test; leaks inside system libraries are suppressed by library in
# tools/lsan-suppressions.txt. Arguments go to ctest (for example -R helper_).
set -e
cd "$(dirname "$0")/.."
SAN="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow"
# Libraries that are loaded at run time and unloaded again before the process
# ends (Mesa's driver when the last OpenGL context goes, libglvnd's GLX and
# EGL vendors, ALSA's PCM plugins when a device closes) take what they still
# hold with them: at exit it shows up as leaks in unknown modules that nobody
# can name. Loaded from the start they stay, and what their globals keep is
# still reachable. Every test runs with them preloaded, set where the tests
# are defined (VQ_TEST_ENVIRONMENT), and the sanitizer is told that its
# runtime need not come first.
PRELOAD=""
for lib in /usr/lib/*/dri/swrast_dri.so /usr/lib/*/libGLX_mesa.so.0 /usr/lib/*/libEGL_mesa.so.0 \
  /usr/lib/*/alsa-lib/libasound_module_pcm_*.so; do
  if [ -e "$lib" ]; then PRELOAD="${PRELOAD:+$PRELOAD:}$lib"; fi
done
# Tests that do not run here, each with its reason:
#   sounder_stream_test  replaces malloc to count what the audio thread
#                        allocates; AddressSanitizer owns malloc and aborts it.
#                        This build neither builds nor registers it.
#   label fuzz           the fuzzers build their own sanitized binaries.
# Nor does it build the benchmarks, which no test runs.
SKIPPED="sounder_stream_test"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVQ_TEST_ENVIRONMENT="${PRELOAD:+LD_PRELOAD=$PRELOAD}" \
  -DVQ_SKIPPED_TESTS="$SKIPPED" -DVQ_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$SAN -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="$SAN -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN" >/dev/null
cmake --build build-asan -j"${VQ_JOBS:-$(nproc)}"
# The game, which some tests start, inherits these.
export ASAN_OPTIONS="detect_leaks=1:exitcode=66:strict_string_checks=1:detect_stack_use_after_return=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$(pwd)/tools/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=67"
VQ_BUILD_DIR=build-asan exec tools/ctest-harness.sh -LE fuzz "$@"
