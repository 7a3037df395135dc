#!/bin/sh
# Runs a command through tools/test-shm.sh from a tiny caller script, as the
# scripts that run tests do: the command runs once, with its exit status
# passed on, and the caller is started again at most once, into an empty
# /dev/shm of its own, or runs on where namespaces are refused. Copies of the
# script with a slip planted that keeps the shell from being replaced (a
# `|| true` after the inner command; the `exec` before `unshare` dropped) are
# still started again at most once. A marker without its /dev/shm stops the
# run. The caller stops itself at its sixth start, and a time limit stops the
# rest, so that a faulty copy cannot grow on the machine.
script=$1
tmp=$(mktemp -d /tmp/vq-check-shm.XXXXXX) || exit 1
trap 'rm -rf "$tmp"' EXIT
# The ordinary user's runs read the caller and the copies.
chmod 755 "$tmp"

# Prints a line at each of its starts and one for its command, which says
# whose /dev/shm it has and exits with the status asked for.
cat >"$tmp/caller.sh" <<'CALLER'
cd "$(dirname "$0")" || exit 1
. "$VQ_SHM_SCRIPT"
VQ_STARTS=$((${VQ_STARTS:-0} + 1))
export VQ_STARTS
echo "start $VQ_STARTS"
[ "$VQ_STARTS" -le 5 ] || { echo "stopped at start $VQ_STARTS"; exit 97; }
vq_own_shm ./caller.sh "$@"
echo "ran in $(stat -c %d /dev/shm) holding $(ls -A /dev/shm | wc -l) files${VQ_SHM_NOTE:+, noted}"
exit "$1"
CALLER

cat >"$tmp/or-true.sed" <<'SED'
s/&& exec "\$@"'/\&\& "$@" || true'/
s/exec \(unshare --user --map-user[^']*\)'/\1 || true'/
SED
echo 's/exec unshare/unshare/g' >"$tmp/no-exec.sed"
cp "$script" "$tmp/real.sh" || exit 1
for slip in or-true no-exec; do
  sed -f "$tmp/$slip.sed" "$script" >"$tmp/$slip.sh" || exit 1
  # In both ways of making the namespace, root's and another user's.
  if [ "$(diff "$script" "$tmp/$slip.sh" | grep -c '^>')" -lt 2 ]; then
    echo "the slip '$slip' could not be planted in both ways of a copy of $script: its text has changed"
    exit 1
  fi
done
chmod 644 "$tmp"/*.sh

# The /dev/shm this test has (the machine's, or its run's own).
shm_here=$(stat -c %d /dev/shm)
# Runs of root's own whose mount namespaces are refused, and of an ordinary
# user's whose user namespaces are: the namespace limits of a user namespace
# made for the run.
shut_in_root='echo 0 >/proc/sys/user/max_mnt_namespaces && exec "$@"'
shut_in_user='echo 0 >/proc/sys/user/max_mnt_namespaces && echo 1 >/proc/sys/user/max_user_namespaces &&
  exec unshare --user --map-user=65534 --map-group=65534 "$@"'
can_shut_in=0
unshare --user --map-root-user sh -c "$shut_in_root" sh true 2>/dev/null && can_shut_in=1
# Root runs it as nobody too.
can_be_nobody=0
[ "$(id -u)" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null && can_be_nobody=1

# What the command said of its /dev/shm: a new empty one, or this test's
# with a note.
own_shm() { case $1 in "$shm_here "*) return 1 ;; *" holding 0 files") return 0 ;; *) return 1 ;; esac; }
shared_shm() { case $1 in "$shm_here holding "*", noted") return 0 ;; *) return 1 ;; esac; }

failed=0
paths=""
# case: who runs it, the copy, the status asked for, what must come of it
# (status: passed on; once: ran once, any status; stopped: not run, non-zero)
for case in "self real 0 status" "self real 3 status" "self or-true 3 once" "self no-exec 3 status" \
            "self stale 3 stopped" \
            "nobody real 3 status" "nobody or-true 3 once" "nobody no-exec 3 status" \
            "shut-in-root real 3 status" "shut-in-user real 3 status"; do
  # shellcheck disable=SC2086
  set -- $case
  who=$1 copy=$2 asked=$3 expect=$4
  case $who in
    nobody) [ $can_be_nobody = 1 ] || continue
            set -- setpriv --reuid=65534 --regid=65534 --clear-groups ;;
    shut-in-*) [ $can_shut_in = 1 ] || continue
               if [ "$who" = shut-in-root ]; then shut_in=$shut_in_root; else shut_in=$shut_in_user; fi
               set -- unshare --user --map-root-user sh -c "$shut_in" sh ;;
    *) set -- ;;
  esac
  marker=""
  [ "$copy" = stale ] && copy=real marker=not-started-here
  out=$(VQ_OWN_SHM=$marker VQ_SHM_SCRIPT="$tmp/$copy.sh" timeout -s KILL 20 "$@" sh "$tmp/caller.sh" "$asked" 2>&1)
  rc=$?
  starts=$(printf '%s\n' "$out" | grep -c '^start ')
  runs=$(printf '%s\n' "$out" | grep -c '^ran in ')
  ran=$(printf '%s\n' "$out" | sed -n 's/^ran in //p' | head -n 1)
  problem=""
  if [ "$expect" = stopped ]; then
    if [ "$runs" -ne 0 ] || [ "$starts" -ne 1 ] || [ $rc -eq 0 ] || [ $rc -eq "$asked" ] ||
       ! printf '%s\n' "$out" | grep -q "not starting again"; then
      problem="a run with a marker but not its /dev/shm must stop at once, saying so"
    fi
  elif [ "$starts" -gt 2 ]; then
    problem="started $starts times"
  elif [ "$runs" -ne 1 ]; then
    problem="its command ran $runs times"
  elif [ "$expect" = status ] && [ $rc -ne "$asked" ]; then
    problem="exit $rc where the command's was $asked"
  elif [ "$who" != "${who#shut-in}" ] && [ "$starts" -ne 1 ]; then
    problem="started again where namespaces are refused"
  elif [ "$starts" -eq 2 ] && ! own_shm "$ran"; then
    problem="started again, but not into an empty /dev/shm of its own, without a note"
  elif [ "$starts" -eq 1 ] && ! shared_shm "$ran"; then
    problem="ran on, but not with this test's /dev/shm and a note"
  fi
  if [ "$copy $expect" = "real status" ]; then
    if [ "$starts" -eq 2 ]; then paths="$paths $who:own"; else paths="$paths $who:shared"; fi
  fi
  if [ -n "$problem" ]; then
    echo "$who, $copy copy, command exiting $asked: $problem (exit $rc); it printed:"
    printf '%s\n' "$out" | head -n 20
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "test-shm: each command ran once with its status passed on, started again at most once, slips" \
  "planted or not; a marker without its /dev/shm stopped the run; /dev/shm by who ran it:$paths"
