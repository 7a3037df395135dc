#!/bin/sh
# Makes the game's 38 sounds in assets/sounds/ and their list files.cmake.
# Needs espeak-ng and sox (with Ogg Vorbis support); the build itself needs
# neither, since the generated files are committed.
#
# Every file is stereo 44100 Hz Ogg Vorbis. The output is the same bytes on
# every run: sox runs with -R (fixed random seed for noise, dither and the Ogg
# stream serial) and espeak-ng with fixed options.
#
#   tools/make-sounds.sh            regenerate assets/sounds/
#   tools/make-sounds.sh OUTDIR     write into OUTDIR instead
set -eu
export LC_ALL=C

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/assets/sounds}
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM

RATE=44100
# Intermediate files: mono 32-bit float, so no dither or rounding in between.
WORK="-r $RATE -c 1 -e floating-point -b 32"
# Whispered sounds are decoded whole by the game and must stay shorter than
# 2 s (88200 frames); the goal stings are streamed and must be 2 s or longer.
WHISPER_MAX=1.5

for tool in espeak-ng sox soxi; do
  command -v $tool >/dev/null || { echo "make-sounds: $tool is missing" >&2; exit 1; }
done

# [SECTION] helpers

# encode IN NAME QUALITY: the final stereo Ogg Vorbis file NAME.ogg.
encode() {
  sox -R "$1" -r $RATE -c 2 -C "$3" "$OUT/$2.ogg"
}

# tone NAME START LENGTH WAVE NOTE [EFFECT...]: one note into $TMP/NAME.wav,
# starting START seconds into the file (silence before it). The synthesised
# wave starts 12 dB below full scale so filters cannot clip it.
tone() {
  name=$1 start=$2 len=$3 wave=$4 note=$5
  shift 5
  sox -R $WORK -n $WORK "$TMP/$name.wav" synth "$len" "$wave" "$note" gain -12 "$@" pad "$start" 0
}

# [SECTION] whispers

# whisper NUMBER SPEED PITCH TEXT: a whispered word, trimmed of the silence
# around it, cleaned of rumble, evened out and faded at both ends.
whisper() {
  n=$1 speed=$2 pitch=$3 text=$4
  raw=$TMP/whisper$n-raw.wav
  cut=$TMP/whisper$n-cut.wav
  done=$TMP/whisper$n.wav
  espeak-ng -v en+whisper -s "$speed" -p "$pitch" -a 100 -g 0 -z -w "$raw" "$text"
  sox -R "$raw" $WORK "$cut" silence 1 0.005 0.2% reverse silence 1 0.005 0.2% reverse
  sox -R "$cut" $WORK "$done" highpass 90 \
    compand 0.005,0.08 -70,-70,-40,-30,-20,-14,0,-8 -2 -90 0.005 \
    gain -n -3 fade h 0.004 -0 0.035
  encode "$done" "Whisper$n" 2
}

whisper 00 150 50 "Nice!"
whisper 01 150 40 "Boom!"
whisper 02 140 55 "Whoa!"
whisper 03 150 60 "Yes!"
whisper 04 150 45 "Smash!"
whisper 05 150 50 "Bounce!"
whisper 06 160 65 "Zap!"
whisper 07 140 55 "Wow!"
whisper 08 150 50 "Oh yeah!"
whisper 09 160 45 "Take that!"
whisper 10 150 50 "Awesome!"
whisper 11 150 60 "Sweet!"
whisper 12 150 45 "Ka-pow!"
whisper 13 150 40 "Bam!"
whisper 14 160 50 "Great shot!"
whisper 15 150 60 "Ouch!"
whisper 16 150 40 "Wham!"
whisper 17 160 50 "Incoming!"
whisper 18 150 65 "Woo-hoo!"
whisper 19 150 50 "No way!"
whisper 20 160 45 "Radical!"
whisper 21 150 55 "Super!"
whisper 22 150 70 "Boing!"
whisper 23 160 50 "Look out!"
whisper 24 160 55 "Amazing!"
whisper 25 150 40 "Power!"
whisper 26 150 50 "Combo!"
whisper 27 160 45 "Excellent!"
whisper 28 160 55 "Nice shot!"
whisper 29 170 50 "Unstoppable!"

# [SECTION] countdown beeps

# A soft square wave: the low one for each count, the high one for the start.
sox -R $WORK -n $WORK "$TMP/BeepLo.wav" synth 0.16 square 440 gain -12 lowpass 3000 \
  gain -n -10 fade h 0.004 -0 0.04
sox -R $WORK -n $WORK "$TMP/BeepHi.wav" synth 0.42 square 880 gain -12 lowpass 4000 \
  gain -n -10 fade h 0.004 -0 0.18
encode "$TMP/BeepLo.wav" BeepLo 2
encode "$TMP/BeepHi.wav" BeepHi 2

# [SECTION] goal stings

# Red: a plucked C major arpeggio running up into a bright, shimmering chord.
tone r1 0.00 0.9 pluck C5
tone r2 0.10 0.9 pluck E5
tone r3 0.20 0.9 pluck G5
tone r4 0.30 1.0 pluck C6
tone r5 0.40 2.3 sawtooth C4 lowpass 2200 tremolo 6 25 fade q 0.03 -0 1.7
tone r6 0.40 2.3 sawtooth E4 lowpass 2200 tremolo 6.5 25 fade q 0.03 -0 1.7
tone r7 0.40 2.3 sawtooth G4 lowpass 2200 tremolo 7 25 fade q 0.03 -0 1.7
tone r8 0.40 2.3 sawtooth C5 lowpass 2600 tremolo 5.5 25 fade q 0.03 -0 1.7
sox -R -m "$TMP"/r[1-8].wav $WORK "$TMP/PointScoredRed.wav" \
  gain -n -3 fade h 0.003 -0 0.3
encode "$TMP/PointScoredRed.wav" PointScoredRed 2

# Blue: a brassy fanfare in A (three short calls, a leap, a held chord).
tone b1 0.00 0.11 square A4 lowpass 2400 fade h 0.004 -0 0.03
tone b2 0.14 0.11 square A4 lowpass 2400 fade h 0.004 -0 0.03
tone b3 0.28 0.11 square A4 lowpass 2400 fade h 0.004 -0 0.03
tone b4 0.42 0.30 square E5 lowpass 2800 fade h 0.004 -0 0.08
tone b5 0.75 2.0 triangle A3 fade q 0.02 -0 1.4
tone b6 0.75 2.0 square A4 lowpass 1800 tremolo 5 20 fade q 0.02 -0 1.4
tone b7 0.75 2.0 square C#5 lowpass 1800 tremolo 5.5 20 fade q 0.02 -0 1.4
tone b8 0.75 2.0 square E5 lowpass 1800 tremolo 6 20 fade q 0.02 -0 1.4
sox -R -m "$TMP"/b[1-8].wav $WORK "$TMP/PointScoredBlue.wav" \
  gain -n -3 fade h 0.003 -0 0.3
encode "$TMP/PointScoredBlue.wav" PointScoredBlue 2

# [SECTION] power sounds

# power UP DOWN RISE [EFFECT...]: the rising sweep RISE as UP and, played
# backwards, as DOWN; each faded at both ends, then finished by the effects.
power() {
  up=$1 down=$2 rise=$3
  shift 3
  sox -R "$rise" $WORK "$TMP/$up.wav" fade h 0.01 -0 0.12 "$@"
  sox -R "$rise" $WORK "$TMP/$down.wav" reverse fade h 0.01 -0 0.12 "$@"
  encode "$TMP/$up.wav" "$up" 2
  encode "$TMP/$down.wav" "$down" 2
}
# (Sweeps are only made rising: this sox's falling exponential sawtooth
# sweep comes out as a constant level.)
STEREO_WORK="-r $RATE -c 2 -e floating-point -b 32"

# Red: two detuned sawtooths sweeping through a low-mid range, throbbing.
sox -R $STEREO_WORK -n $STEREO_WORK "$TMP/red-2ch.wav" \
  synth 0.7 sawtooth 110/880 sawtooth 111/888
sox -R "$TMP/red-2ch.wav" $WORK "$TMP/red-rise.wav" remix 1-2 gain -12 \
  lowpass 2500 tremolo 14 50
power PowerUpRed PowerDownRed "$TMP/red-rise.wav" gain -n -4

# Blue: a glassy sine and its fifth sweeping higher, fluttering, with a
# short slap-back echo.
sox -R $STEREO_WORK -n $STEREO_WORK "$TMP/blue-2ch.wav" \
  synth 0.7 sine 330/1980 sine 495/2970
sox -R "$TMP/blue-2ch.wav" $WORK "$TMP/blue-rise.wav" remix 1-2 gain -12 \
  tremolo 24 60
power PowerUpBlue PowerDownBlue "$TMP/blue-rise.wav" echo 0.8 0.7 35 0.3 gain -n -4

# [SECTION] checks and list

names=""
n=0
while [ $n -lt 30 ]; do
  names="$names Whisper$(printf %02d $n)"
  n=$((n + 1))
done
names="$names BeepHi BeepLo PointScoredBlue PointScoredRed"
names="$names PowerDownBlue PowerDownRed PowerUpBlue PowerUpRed"

status=0
for name in $names; do
  f=$OUT/$name.ogg
  rate=$(soxi -r "$f") channels=$(soxi -c "$f") seconds=$(soxi -D "$f")
  if [ "$rate" != $RATE ] || [ "$channels" != 2 ]; then
    echo "make-sounds: $name: $channels channels at $rate Hz" >&2
    status=1
  fi
  case $name in
    Whisper*) awk -v s="$seconds" -v m=$WHISPER_MAX 'BEGIN { exit !(s < m) }' ||
                { echo "make-sounds: $name lasts $seconds s" >&2; status=1; } ;;
    PointScored*) awk -v s="$seconds" 'BEGIN { exit !(s >= 2.05) }' ||
                { echo "make-sounds: $name lasts only $seconds s" >&2; status=1; } ;;
  esac
done

{
  echo "# Sounds installed beside the executable (made by tools/make-sounds.sh)."
  echo "list(APPEND VQ_SOUND_FILES"
  for name in $names; do
    echo "  \${CMAKE_CURRENT_LIST_DIR}/$name.ogg"
  done
  echo ")"
} > "$OUT/files.cmake"

exit $status
