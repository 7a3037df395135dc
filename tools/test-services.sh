# Sourced by the scripts that run tests or benchmarks: the services they need,
# each started under a name of its own, so that suites started at the same
# moment on one machine never meet, and stopped by its PID when the script
# ends, fails or is interrupted.
#   vq_start_x      an Xvfb screen of 1280 x 720; exports DISPLAY
#   vq_start_jack   a JACK dummy server (44100 Hz, 2 inputs, 2 outputs);
#                   exports JACK_DEFAULT_SERVER, which the audio tests share
# Both write their logs to VQ_SERVICES_DIR, a temporary folder removed at the
# end. POSIX sh.

VQ_SERVICES_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vq-services.XXXXXX") || exit 1
VQ_X_PID=""
VQ_JACK_PID=""

# Only a number above 0 is signalled: kill 0 reaches the whole process group,
# kill -1 every process.
vq_is_pid() {
  case $1 in
    '' | *[!0-9]* | 0*) echo "refusing to signal '$1': not a process id" >&2; return 1 ;;
  esac
}

vq_alive() { vq_is_pid "$1" && kill -0 "$1" 2>/dev/null; }

vq_stop_pid() {
  vq_is_pid "$1" || return 0
  kill "$1" 2>/dev/null || return 0
  vq_n=0
  while vq_alive "$1" && [ "$vq_n" -lt 50 ]; do sleep 0.1; vq_n=$((vq_n + 1)); done
  vq_alive "$1" && kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}

# The socket paths in /tmp/.X11-unix that the process $1 listens on: its
# open sockets' inodes found in its network namespace's table of Unix sockets.
vq_x_sockets() {
  vq_is_pid "$1" || return 0
  ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p' >"$VQ_SERVICES_DIR/x-inodes"
  awk 'NR == FNR { own[$1] = 1; next } ($7 in own) && $8 ~ /^\/tmp\/\.X11-unix\/X[0-9]+$/ { print $8 }' \
    "$VQ_SERVICES_DIR/x-inodes" "/proc/$1/net/unix" 2>/dev/null | sort -u
}

# Stops the X server $1 as vq_stop_pid does. One that had to be killed
# (SIGKILL) cannot remove its socket nor its lock, which keep other programs
# off its display: they are removed as the server would, where they are its
# own (a socket it listened on that no one listens on since, a lock that
# names its pid).
vq_stop_x() {
  vq_is_pid "$1" || return 0
  vq_sockets=$(vq_x_sockets "$1")
  kill "$1" 2>/dev/null || return 0
  vq_n=0
  while vq_alive "$1" && [ "$vq_n" -lt 50 ]; do sleep 0.1; vq_n=$((vq_n + 1)); done
  vq_alive "$1" || { wait "$1" 2>/dev/null; return 0; }
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  command -v ss >/dev/null 2>&1 || return 0  # which sockets are listened on
  vq_listened=$(ss -xlH 2>/dev/null | awk '{print $5}')
  for vq_socket in $vq_sockets; do
    vq_number=${vq_socket#/tmp/.X11-unix/X}
    printf '%s\n' "$vq_listened" | grep -qxF "$vq_socket" || rm -f "$vq_socket"
    [ -f "/tmp/.X$vq_number-lock" ] && [ "$(tr -d ' \n' <"/tmp/.X$vq_number-lock")" = "$1" ] &&
      rm -f "/tmp/.X$vq_number-lock"
  done
  return 0
}

vq_stop_services() {
  [ -n "$VQ_JACK_PID" ] && vq_stop_pid "$VQ_JACK_PID"
  [ -n "$VQ_X_PID" ] && vq_stop_x "$VQ_X_PID"
  VQ_JACK_PID=""
  VQ_X_PID=""
  rm -rf "$VQ_SERVICES_DIR"
}
trap vq_stop_services EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The X server picks a free display itself and writes its number once it
# accepts connections; xvfb-run -a guesses one, and two guesses at the same
# moment can take the same display. -noreset: by default the server resets
# when its last client leaves, and a client that connects during the reset
# fails (SDL then falls back to its off-screen driver and a 1024 x 768 screen).
vq_start_x() {
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset \
    3>"$VQ_SERVICES_DIR/display" >"$VQ_SERVICES_DIR/xvfb.log" 2>&1 &
  VQ_X_PID=$!
  vq_n=0
  while [ ! -s "$VQ_SERVICES_DIR/display" ] && vq_alive "$VQ_X_PID" && [ "$vq_n" -lt 100 ]; do
    sleep 0.1
    vq_n=$((vq_n + 1))
  done
  if [ ! -s "$VQ_SERVICES_DIR/display" ]; then
    echo "error: the X server did not start:" >&2
    cat "$VQ_SERVICES_DIR/xvfb.log" >&2
    return 1
  fi
  DISPLAY=":$(head -n1 "$VQ_SERVICES_DIR/display")"
  export DISPLAY
}

# Without jackd, or when its server cannot start, JACK_DEFAULT_SERVER stays
# unset and each audio test starts a server of its own.
vq_start_jack() {
  unset JACK_DEFAULT_SERVER
  command -v jackd >/dev/null 2>&1 || return 0
  export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  # The random part: process numbers come round again soon on a busy machine,
  # and a server a killed run left behind may hold the name of an earlier $$.
  vq_name="vq-test-$$-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
  JACK_DEFAULT_SERVER=$vq_name jackd --no-realtime -n "$vq_name" -d dummy -r 44100 -p 512 -C 2 -P 2 \
    >"$VQ_SERVICES_DIR/jackd.log" 2>&1 &
  VQ_JACK_PID=$!
  if JACK_DEFAULT_SERVER=$vq_name jack_wait -w -t 10 >/dev/null 2>&1 && vq_alive "$VQ_JACK_PID"; then
    JACK_DEFAULT_SERVER=$vq_name
    export JACK_DEFAULT_SERVER
    return 0
  fi
  echo "warning: the JACK dummy server $vq_name did not start. JACK runs at most 8 servers on a" \
    "machine, and that limit may be reached: 'pgrep -a jackd' lists the running servers," \
    "'ls /dev/shm/jack_*' JACK's registry and sockets.${VQ_SHM_NOTE:+ $VQ_SHM_NOTE} jackd said:" >&2
  tail -n 5 "$VQ_SERVICES_DIR/jackd.log" >&2
  vq_stop_pid "$VQ_JACK_PID"
  VQ_JACK_PID=""
  return 0
}
