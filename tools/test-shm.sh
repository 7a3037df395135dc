# Sourced first by the scripts that run tests: `vq_own_shm SCRIPT ARGS...`
# runs SCRIPT (the calling script, as a path from the current folder) again
# with sh in a mount namespace of its own whose /dev/shm is a new empty tmpfs
# (mode 1777 as usual: the tests run games as nobody), and exits with its
# status. JACK keeps its registry of at most 8 servers on a machine and its
# sockets there: the run's servers and the games they serve then take no
# place of another program's and see no other's sockets, and a server killed
# in the run leaves nothing behind. The X server's socket (/tmp/.X11-unix)
# stays shared. Root makes the namespace itself; another user where the
# system lets it make user namespaces (in one where it is root it mounts the
# tmpfs, and in one inside that it is its own uid again, so that the tests
# run as that user). Elsewhere the script runs on with the machine's
# /dev/shm, and VQ_SHM_NOTE says so for the messages about JACK servers that
# do not start. POSIX sh.
#
# The script started again knows itself by a marker, VQ_OWN_SHM, set only
# for that start, and by the new /dev/shm, which holds a file with the same
# marker (removed on arrival, so the tests find /dev/shm empty). A run with
# the marker never starts again, whatever its process: one started again
# whose /dev/shm lacks the file has lost its namespace somewhere, and stops
# at once rather than run its tests beside the machine's JACK servers.

VQ_SHM_SIGN=/dev/shm/vq-own-shm

# Replaces the shell with "$@" run in such a namespace, its /dev/shm signed.
vq_exec_in_own_shm() {
  vq_mount_shm='mount -t tmpfs -o mode=1777 tmpfs /dev/shm && printf %s "$VQ_OWN_SHM" >'$VQ_SHM_SIGN
  if [ "$(id -u)" = 0 ]; then
    exec unshare --mount --propagation private \
      sh -c "$vq_mount_shm"' && exec "$@"' sh "$@"
  else
    exec unshare --user --map-root-user --mount --propagation private \
      sh -c 'u=$1 g=$2; shift 2; '"$vq_mount_shm"' &&
        exec unshare --user --map-user="$u" --map-group="$g" "$@"' sh "$(id -u)" "$(id -g)" "$@"
  fi
}

vq_own_shm() {
  if [ -n "${VQ_OWN_SHM:-}" ]; then
    vq_marker=$VQ_OWN_SHM
    unset VQ_OWN_SHM
    if [ "$(cat "$VQ_SHM_SIGN" 2>/dev/null)" != "$vq_marker" ]; then
      echo "$1: started again for a /dev/shm of its own (VQ_OWN_SHM=$vq_marker), but /dev/shm is not" \
        "the one made for it: not starting again (unset VQ_OWN_SHM to start afresh)" >&2
      exit 1
    fi
    rm -f "$VQ_SHM_SIGN"
    VQ_SHM_NOTE=""
    return 0
  fi
  VQ_SHM_NOTE="This run shares the machine's /dev/shm, and so JACK's registry: it could not make a mount namespace of its own."
  command -v unshare >/dev/null 2>&1 || return 0
  VQ_OWN_SHM=$(cat /proc/sys/kernel/random/uuid 2>/dev/null)
  : "${VQ_OWN_SHM:=$$-$(date +%s)}"
  export VQ_OWN_SHM
  # A try with `true`: where any step is refused, the script runs on here.
  if ! (vq_exec_in_own_shm true) >/dev/null 2>&1; then
    unset VQ_OWN_SHM
    return 0
  fi
  vq_exec_in_own_shm sh "$@"
  # Reached only where the shell was not replaced: the run's status.
  exit
}
