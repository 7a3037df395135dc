# Sourced first by the scripts that run tests: `vq_own_shm SCRIPT ARGS...`
# runs SCRIPT (the calling script, as a path from the current folder) again
# with sh, as the same process, in a mount namespace of its own whose
# /dev/shm is a new empty tmpfs (mode 1777 as usual: the tests run games as
# nobody). JACK keeps its registry of at most 8 servers on a machine and its
# sockets there: the run's servers and the games they serve then take no
# place of another program's and see no other's sockets, and a server killed
# in the run leaves nothing behind. The X server's socket (/tmp/.X11-unix)
# stays shared. Root makes the namespace itself; another user where the
# system lets it make user namespaces (in one where it is root it mounts the
# tmpfs, and in one inside that it is its own uid again, so that the tests
# run as that user). Elsewhere the script runs on with the machine's
# /dev/shm, and VQ_SHM_NOTE says so for the messages about JACK servers that
# do not start. POSIX sh.

# Replaces the shell with "$@" run in such a namespace.
vq_exec_in_own_shm() {
  if [ "$(id -u)" = 0 ]; then
    exec unshare --mount --propagation private \
      sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' sh "$@"
  fi
  exec unshare --user --map-root-user --mount --propagation private \
    sh -c 'u=$1 g=$2; shift 2; mount -t tmpfs -o mode=1777 tmpfs /dev/shm &&
      exec unshare --user --map-user="$u" --map-group="$g" "$@"' sh "$(id -u)" "$(id -g)" "$@"
}

vq_own_shm() {
  # Already there: this process was started again below.
  if [ "${VQ_OWN_SHM:-}" = "$$" ]; then
    unset VQ_OWN_SHM
    VQ_SHM_NOTE=""
    return 0
  fi
  VQ_SHM_NOTE="This run shares the machine's /dev/shm, and so JACK's registry: it could not make a mount namespace of its own."
  command -v unshare >/dev/null 2>&1 || return 0
  # A try with `true`: where any step is refused, the script runs on here.
  (vq_exec_in_own_shm true) >/dev/null 2>&1 || return 0
  VQ_OWN_SHM=$$
  export VQ_OWN_SHM
  vq_exec_in_own_shm sh "$@"
}
