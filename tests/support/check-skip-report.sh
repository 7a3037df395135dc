#!/bin/sh
# Checks the test main's exit codes on the probe: 77 (CTest's "Skipped") when
# a case skipped, with the case named; 1 when a case failed beside the skip;
# 0 when every case ran and passed; 1 when the test files could not be
# removed afterwards, with their folder named. The files go under TMPDIR when
# it is set, whatever its name holds.
probe=$1
out=$("$probe" 2>&1)
rc=$?
if [ $rc -ne 77 ]; then echo "a skip gave exit $rc, not 77"; echo "$out"; exit 1; fi
if ! echo "$out" | grep -q "skipped: SkipProbe.Skips"; then echo "the skipped case is not named"; echo "$out"; exit 1; fi
VQ_PROBE_FAIL=1 "$probe" >/dev/null 2>&1
rc=$?
if [ $rc -ne 1 ]; then echo "a failure beside a skip gave exit $rc, not 1"; exit 1; fi
"$probe" --gtest_filter=SkipProbe.Passes:SkipProbe.FailsWhenAsked >/dev/null 2>&1
rc=$?
if [ $rc -ne 0 ]; then echo "a run without skips gave exit $rc, not 0"; exit 1; fi
out=$(VQ_PROBE_LOCK=1 "$probe" --gtest_filter=SkipProbe.LocksAFileWhenAsked 2>&1)
rc=$?
locked=$(echo "$out" | sed -n 's/^locked: //p')
if [ -n "$locked" ]; then
  chmod u+w "$locked"
  chattr -i "$locked/file" 2>/dev/null
  rm -rf "${locked%/home-*}"
fi
if [ $rc -eq 77 ]; then
  echo "note: no file could be locked here, so a failed removal went unchecked"
elif [ $rc -ne 1 ]; then
  echo "test files that could not be removed gave exit $rc, not 1"; echo "$out"; exit 1
elif ! echo "$out" | grep -q "could not remove the test files in ${locked%/home-*}\$"; then
  echo "the folder left behind is not named"; echo "$out"; exit 1
fi
tmp=$(mktemp -d) || exit 1
mkdir "$tmp/it's here"
TMPDIR="$tmp/it's here" VQ_KEEP_TEST_FILES=1 "$probe" --gtest_filter=SkipProbe.Passes >/dev/null 2>&1
kept=$(ls "$tmp/it's here")
TMPDIR="$tmp/it's here" "$probe" --gtest_filter=SkipProbe.Passes >/dev/null 2>&1
rc=$?
left=$(ls "$tmp/it's here" | grep -vx "$kept")
rm -rf "$tmp"
case $kept in
  vq-test-*) ;;
  *) echo "the test files were not made under TMPDIR (found there: '$kept')"; exit 1 ;;
esac
if [ $rc -ne 0 ] || [ -n "$left" ]; then echo "under TMPDIR the run gave exit $rc and left '$left'"; exit 1; fi
echo "skip report: 77 for a skip, 1 for a failure or files left behind, 0 otherwise; files under TMPDIR"
