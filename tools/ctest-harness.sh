#!/bin/sh
# Runs CTest with the services the tests need: an X server (xvfb-run) and a
# JACK dummy server, which is stopped by its PID afterwards. VQ_BUILD_DIR names
# another build folder beside build/ (for example build-asan).
cd "$(dirname "$0")/../${VQ_BUILD_DIR:-build}" || exit 1
JACK_PID=""
if command -v jackd >/dev/null 2>&1; then
  export JACK_DEFAULT_SERVER="vq-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 -C 2 -P 2 \
    >jackd.log 2>&1 &
  JACK_PID=$!
  jack_wait -w -t 10 >/dev/null 2>&1 || echo "warning: JACK dummy server did not start"
fi
xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j2 "$@"
rc=$?
if [ -n "$JACK_PID" ]; then kill "$JACK_PID" 2>/dev/null; wait "$JACK_PID" 2>/dev/null; fi
exit $rc
