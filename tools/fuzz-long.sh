#!/bin/sh
# Long fuzzing runs. Builds the fuzz targets (tests/helper/fuzz/run-fuzz.sh)
# into build/fuzz-long/ and runs each until it has made RUNS executions beyond
# its corpus or spent SECONDS, JOBS targets at a time at low priority, keeping
# each target's corpus there for the next run. Then prints per target the
# executions, the executions per second, the failing inputs found (crashes,
# timeouts, out-of-memory, leaks) and the slow ones (libFuzzer's slow units,
# reported only), and exits non-zero when any target found a failing input.
# Usage: tools/fuzz-long.sh [-n RUNS] [-t SECONDS] [-j JOBS] [TARGET...]
# Defaults: 10000000 runs, 3600 s, 2 jobs, every target.
cd "$(dirname "$0")/.." || exit 1
RUNS=10000000
SECONDS_EACH=3600
JOBS=2
while getopts n:t:j: option; do
  case $option in
    n) RUNS=$OPTARG ;;
    t) SECONDS_EACH=$OPTARG ;;
    j) JOBS=$OPTARG ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
FUZZ=tests/helper/fuzz/run-fuzz.sh
WORK=build/fuzz-long
targets=${*:-$(sh $FUZZ list)}
for name in $targets; do
  sh $FUZZ list | tr ' ' '\n' | grep -qx "$name" || { echo "fuzz-long: no target $name"; exit 2; }
done
mkdir -p "$WORK"
FUZZ_CXX=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)} sh $FUZZ build . "$WORK" $targets || exit 1

running=0
for name in $targets; do
  nice sh $FUZZ run . "$WORK" "$name" "$RUNS" -max_total_time="$SECONDS_EACH" >"$WORK/run-$name.txt" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait; running=0; fi
done
wait

status=0
printf '%-10s %14s %10s  %s\n' target executions "exec/s" found
for name in $targets; do
  log=$WORK/fuzz-$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(cd "$WORK" && ls "found-$name-"* 2>/dev/null | grep -v "^found-$name-slow-unit-" | tr '\n' ' ' | sed 's/ $//')
  slow=$(cd "$WORK" && ls "found-$name-slow-unit-"* 2>/dev/null | tr '\n' ' ' | sed 's/ $//')
  [ -n "$found" ] && status=1
  printf '%-10s %14s %10s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${found:-none}${slow:+ (slow, not failing: $slow)}"
done
exit $status
