#!/bin/bash
# Remakes the README's pictures in docs/: runs the built game
# (build/bin/vyrant-quorrel, with its fonts) under its own X server at
# 1280 x 720 and its own JACK dummy server (tools/test-services.sh), steers
# it with key presses and saves PNG screenshots of the title screen, the
# options screen, a match in play, Red at full power (a loud tone fed into
# Red's input) and the result.
# The game's files live in a temporary folder, never in the real home. Every
# process started here is stopped by its PID, also when the script fails.
#
#   tools/make-screenshots.sh [OUTPUT_FOLDER]      (default: docs)
#
# A run takes about two minutes: the match lasts its shortest length, one
# minute. The pictures differ between runs only where the game draws random
# numbers (the arena's accent colours, the sparks) and where a key press
# lands a step earlier or later.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${1:-$ROOT/docs}
GAME=$ROOT/build/bin/vyrant-quorrel

tools/install-packages.sh xdotool python3-xlib optipng

if [ ! -x "$GAME" ]; then
  echo "make-screenshots: $GAME is missing; build the game first (tools/build.sh)" >&2
  exit 1
fi
if [ ! -f "$ROOT/build/bin/fonts/LeagueGothic-Regular.ttf" ]; then
  echo "make-screenshots: the game has no fonts beside it; run tools/build.sh with registry access" >&2
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vq-screenshots.XXXXXX")
PIDS=()

# [SECTION] Processes

# The X server and the JACK dummy server, started and stopped as for the tests.
. tools/test-services.sh

# Stops the processes started here, last first, then the servers.
cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do vq_stop_pid "${PIDS[i]}" || true; done
  PIDS=()
  vq_stop_services
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Stops one process of PIDS and forgets it.
stop_started() {
  local pid=$1 kept=() p
  vq_stop_pid "$pid" || true
  for p in "${PIDS[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  PIDS=("${kept[@]}")
}

note() { echo "make-screenshots: $*; going on" >&2; }
fail() {
  echo "make-screenshots: $*" >&2
  [ -f "$WORK/game.log" ] && tail -20 "$WORK/game.log" >&2
  exit 1
}

# [SECTION] Servers

vq_start_x || fail "the X server did not start"
vq_start_jack || true
[ -n "${JACK_DEFAULT_SERVER:-}" ] || fail "the JACK dummy server did not start"

# [SECTION] The game

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME/Vyrant Quorrel"
# The shortest match, and both players' microphones on the JACK server's two
# capture channels (UTF-8 with byte-order mark and CR LF, as the game writes).
{
  printf '\357\273\277'
  printf '%s\r\n' "audioAPI:JACK Audio Connection Kit" "audioInputDevice:0" "blueInputChannel:1" \
    "matchLength:1" "redInputChannel:0"
} >"$XDG_CONFIG_HOME/Vyrant Quorrel/options.txt"

"$GAME" --audio-api JACK >"$WORK/game.log" 2>&1 &
GAME_PID=$!
PIDS+=($GAME_PID)
timeout 20 xdotool search --sync --name '^Vyrant Quorrel$' >/dev/null || fail "no game window appeared"

# [SECTION] Looking at the screen

# One watcher process reads the screen on request, so that a screenshot is
# taken the moment it is asked for. Requests, one a line, answered with "ok"
# and a value, or "timeout":
#   grab NAME                 keeps the whole screen as NAME
#   write FOLDER              writes every kept screen as FOLDER/NAME.png
#   still SECONDS TIMEOUT     waits until nothing changes for SECONDS
#   count HUE X0 Y0 X1 Y1     the number of red or blue (HUE) pixels in a box
#   until HUE X0 Y0 X1 Y1 OP N TIMEOUT   waits until that number is OP (< or >) N
#   result NAME TIMEOUT       waits until an announcement has slid to the
#                             middle of the screen and keeps the screen as NAME
cat >"$WORK/screen.py" <<'PY'
import os, struct, sys, time, zlib
from Xlib import X, display

screen = display.Display().screen()
root = screen.root
W, H = screen.width_in_pixels, screen.height_in_pixels
kept = {}

def grab(x, y, w, h):
    # 24-bit visual: four bytes a pixel, blue first.
    return root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data

def count(hue, x0, y0, x1, y1):
    data, n = grab(x0, y0, x1 - x0, y1 - y0), 0
    for i in range(0, len(data), 4):
        b, g, r = data[i], data[i + 1], data[i + 2]
        if hue == "red":
            n += r > 150 and r - g > 60 and r - b > 60
        else:
            n += b > 150 and b - r > 60 and b - g > 60
    return n

def write_png(path, data):
    rows = bytearray()
    for y in range(H):
        line = data[y * W * 4:(y + 1) * W * 4]
        rgb = bytearray(W * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows += b"\0" + rgb
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))

def strip():
    # Columns of the announcement band (rows 300 to 380) holding bright,
    # strongly coloured pixels, and their mean x.
    data, columns = grab(0, 300, W, 80), []
    for x in range(W):
        n = 0
        for row in range(0, 80, 2):
            i = (row * W + x) * 4
            c = data[i], data[i + 1], data[i + 2]
            n += max(c) > 180 and max(c) - min(c) > 90
        if n >= 5:
            columns.append(x)
    return len(columns), (sum(columns) / len(columns) if columns else 0)

def wait(seconds, done, pause=0.05):
    end = time.time() + seconds
    while time.time() < end:
        if done():
            return "ok"
        time.sleep(pause)
    return "timeout"

def still(seconds, timeout):
    state = {"last": None, "since": time.time()}
    def done():
        now = grab(0, 0, W, H)
        if now != state["last"]:
            state["last"], state["since"] = now, time.time()
        return time.time() - state["since"] >= seconds
    return wait(timeout, done, 0.1)

def result(name, timeout):
    def done():
        n, mean = strip()
        if n > 150 and mean > 590:
            kept[name] = grab(0, 0, W, H)
            return True
        return False
    return wait(timeout, done, 0)

for line in sys.stdin:
    words = line.split()
    command, args = words[0], words[1:]
    if command == "grab":
        kept[args[0]] = grab(0, 0, W, H)
        answer = "ok"
    elif command == "write":
        for name, data in kept.items():
            write_png(os.path.join(args[0], name + ".png"), data)
        answer = "ok"
    elif command == "still":
        answer = still(float(args[0]), float(args[1]))
    elif command == "count":
        answer = "ok %d" % count(args[0], *map(int, args[1:5]))
    elif command == "until":
        box, op, limit = list(map(int, args[1:5])), args[5], float(args[6])
        test = lambda n: n < limit if op == "<" else n > limit
        answer = wait(float(args[7]), lambda: test(count(args[0], *box)))
    elif command == "result":
        answer = result(args[0], float(args[1]))
    else:
        answer = "error: unknown request " + command
    print(answer, flush=True)
PY
coproc SCREEN { exec /usr/bin/python3 "$WORK/screen.py"; }
PIDS+=($SCREEN_PID)

# Sends one request; its value lands in SCREEN_VALUE; returns 1 on a timeout.
SCREEN_VALUE=""
screen() {
  local reply
  vq_alive "$GAME_PID" || fail "the game ended early"
  echo "$*" >&"${SCREEN[1]}"
  read -r reply <&"${SCREEN[0]}" || fail "the screen watcher stopped"
  case $reply in
    ok*) SCREEN_VALUE=${reply#ok}; SCREEN_VALUE=${SCREEN_VALUE# }; return 0 ;;
    timeout) return 1 ;;
    *) fail "screen watcher: $reply" ;;
  esac
}

# [SECTION] Keys and sound

hold() { xdotool keydown "$@"; }
release() { xdotool keyup "$@"; }
press() {
  local k
  for k in "$@"; do xdotool key "$k"; sleep 0.25; done
}

# One xdotool process holds each key set in turn for its number of steps
# (STEPS "KEYS" STEPS "KEYS" ...), so no process start lands between two.
# "drive" waits for the chain; "steer_on" runs it round and round in the
# background until "steer_off".
chain() {
  local t
  CHAIN=()
  CHAIN_KEYS=""
  while [ "$#" -ge 2 ]; do
    t=$(awk -v n="$1" -v r="$RATE" 'BEGIN { printf "%.3f", n / r }')
    CHAIN+=(keydown $2 sleep "$t" keyup $2)
    CHAIN_KEYS="$CHAIN_KEYS $2"
    shift 2
  done
}
drive() { chain "$@"; xdotool "${CHAIN[@]}"; }
STEER_PID=""
STEER_KEYS=""
steer_on() {
  local round=() i
  chain "$@"
  for i in $(seq 40); do round+=("${CHAIN[@]}"); done
  xdotool "${round[@]}" &
  STEER_PID=$!
  PIDS+=($STEER_PID)
  STEER_KEYS=$CHAIN_KEYS
}
steer_off() {
  [ -n "$STEER_PID" ] && stop_started "$STEER_PID"
  STEER_PID=""
  # A stopped chain leaves its last keys held.
  [ -n "$STEER_KEYS" ] && xdotool keyup $STEER_KEYS
  STEER_KEYS=""
}

# The PortAudio input port that JACK's capture channel $1 feeds (the game
# reopens its stream on the title screen, so the port numbers vary).
input_port() {
  jack_lsp -c | awk -v src="system:capture_$1" '$0 == src { getline; sub(/^[ \t]+/, ""); print; exit }'
}

# A loud tone on the first channel and a quieter one on the second, fed into
# the capture channels given to tone_on in that order.
sox -R -n -r 44100 -c 2 "$WORK/tone.wav" synth 120 sine 220 sine 330 remix 1v0.95 2v0.5
TONE_PID=""
tone_on() {
  jack-play -n vq-tone -u "$WORK/tone.wav" >"$WORK/jack-play.log" 2>&1 &
  TONE_PID=$!
  PIDS+=($TONE_PID)
  local i=1 c port
  for _ in $(seq 50); do jack_lsp | grep -q '^vq-tone:out_2$' && break; sleep 0.1; done
  for c in "$@"; do
    port=$(input_port "$c")
    [ -n "$port" ] || fail "the game has no JACK input port"
    jack_connect "vq-tone:out_$i" "$port" || fail "cannot feed the tone into $port"
    i=$((i + 1))
  done
}
tone_off() { [ -n "$TONE_PID" ] && stop_started "$TONE_PID"; TONE_PID=""; }

# [SECTION] Menus

# The title's first entry in red where the loading screen draws nothing; on a
# busy machine the loading screen, too, may stand still for a second.
screen until red 70 280 250 370 ">" 500 120 || fail "the title screen did not appear"
screen still 1 60 || fail "the title screen never came to rest"
screen grab title

tone_on 1 2
press Down Down Down Return
sleep 1.5
screen grab options
tone_off
press Escape

# [SECTION] The match

GOAL_BOX="red 24 330 56 420"       # Red's goal, drawn only in a match
SCORE_BOX="red 500 70 630 240"     # Red's score
START_BOX="red 364 356 404 396"    # Red's start point
LANE_BOX="blue 880 200 912 240"    # above Blue's start point
BAR_BOX="red 296 36 304 44"        # the full end of Red's power bar

# The game slows down on a busy machine (one step a frame at most), so key
# presses are timed in steps of play, measured over the countdown: a match
# plays from its 544th step on.
RATE=60
steps() { sleep "$(awk -v n="$1" -v r="$RATE" 'BEGIN { printf "%.3f", n / r }')"; }

# Keys held during the countdown count from the first step of play: Red walks
# straight at the ball, which lies on its line, and drives it into Blue's
# goal while Blue walks up out of the way.
press Return
screen until $GOAL_BOX ">" 500 30 || fail "the match did not start"
t0=$EPOCHREALTIME
screen count $SCORE_BOX
zero=$SCREEN_VALUE
hold d Up
# Blue passes y = 240 on its 38th step.
if screen until $LANE_BOX ">" 300 60; then
  RATE=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { r = 582 / (b - a); if (r > 60) r = 60; if (r < 5) r = 5; printf "%.1f", r }')
else
  note "Blue did not walk off"
fi
echo "make-screenshots: the game runs $RATE steps a second"
screen until $SCORE_BOX "<" "$((zero * 4 / 5))" 60 || note "Red did not score"
release d Up

# After the goal pause of 120 steps both players stand on their start points
# again; then each turns a corner.
steps 125
screen until $START_BOX ">" 100 10 || note "no restart after the goal seen"
drive 30 "w Down" 54 "a Right"
screen grab match

# Red at full power: the tone drives its power up while both players run
# round in squares, Red on the left, Blue on the right.
steer_on 30 "s Up" 30 "d Left" 30 "w Down" 30 "a Right"
tone_on 1
screen until $BAR_BOX ">" 30 60 || fail "Red's power bar never filled"
steps 90
screen grab full-power
tone_off
steer_off

# The result, a minute of play after the start. Its announcement is caught
# in the middle of its slide across the screen. The trails, as bright as the
# announcement, first shrink into the standing players.
steps 420
screen result result 120 || fail "no result was announced"

# [SECTION] The pictures

NAMES="title options match full-power result"
screen write "$WORK"
for name in $NAMES; do optipng -quiet -o5 -strip all "$WORK/$name.png"; done
mkdir -p "$OUT"
for name in $NAMES; do
  cp "$WORK/$name.png" "$OUT/$name.png"
  echo "$OUT/$name.png"
done
