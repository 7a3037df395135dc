#!/bin/sh
# One frozen match frame drawn by both renderers: CPU and wall time per frame
# and their ratio, on a 1280 x 720 Xvfb screen of its own (Mesa's software
# OpenGL).
#   tools/bench-match-frame.sh [FRAMES]             timing run (default 300 frames)
#   tools/bench-match-frame.sh --callgrind [FRAMES] instructions per frame under
#       callgrind (default 5 frames), single-threaded llvmpipe, no shader cache
#   tools/bench-match-frame.sh --loading [DRAWER]   the loading screen's frames:
#       wall and CPU time of each, then instructions of each under callgrind
# Needs a build in build/ (cmake --build build --target frame_benchmark).
cd "$(dirname "$0")/.." || exit 1
BENCH=${VQ_FRAME_BENCHMARK:-build/bin/frame_benchmark}
[ -x "$BENCH" ] || { echo "build $BENCH first" >&2; exit 1; }
. tools/test-services.sh
vq_start_x || exit 1

# Runs the benchmark under callgrind with the arguments given and prints
# "PART INSTRUCTIONS" for each dump part the benchmark triggered with the
# client request PREFIX-PART.
callgrind_parts() {
  prefix=$1
  shift
  out=$(mktemp -d /tmp/vq-callgrind-XXXXXX)
  MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0 \
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.%p" \
    "$BENCH" "$@" >/dev/null 2>"$out/valgrind.log"
  for f in "$out"/cg.*; do
    part=$(sed -n "s/^desc: Trigger: Client Request: $prefix-//p" "$f")
    [ -n "$part" ] || continue
    echo "$part $(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$f")"
  done
  rm -rf "$out"
}

if [ "$1" = "--callgrind" ]; then
  FRAMES=${2:-5}
  # Each renderer's frames are one dump part, triggered by the benchmark.
  for drawer in GLESDrawer GLImmediateDrawer; do
    callgrind_parts frames --frames "$FRAMES" --only "$drawer"
  done | sort | awk -v n="$FRAMES" '
    { per[$1] = $2 / n; printf "%-18s %6.1f M instructions per frame\n", $1, per[$1] / 1e6 }
    END { if (per["GLImmediateDrawer"] > 0)
            printf "GLESDrawer / GLImmediateDrawer: %.2f (instructions)\n", per["GLESDrawer"] / per["GLImmediateDrawer"] }'
  exit 0
fi

if [ "$1" = "--loading" ]; then
  DRAWER=${2:-GLESDrawer}
  "$BENCH" --loading --only "$DRAWER"
  echo "$DRAWER loading frames under callgrind (M instructions):"
  callgrind_parts loading --loading --only "$DRAWER" | sort -n |
    awk '{ n = $NF; $NF = ""; printf "  %-36s %8.1f\n", $0, n / 1e6 }'
  exit 0
fi

"$BENCH" --frames "${1:-300}"
