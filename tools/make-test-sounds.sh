#!/bin/sh
# Makes the small sound files the sound tests read, into tests/data/sound/.
# The files are committed; run this only to remake them (needs sox with its
# Ogg Vorbis format). -R gives the same bytes on every run.
set -e
cd "$(dirname "$0")/.."
out=tests/data/sound
mkdir -p "$out"
# 300 frames, a different tone on each side.
sox -R -r 44100 -c 2 -n "$out/Stereo300.ogg" synth 300s sine 440 sine 660 gain -3
sox -R -r 44100 -c 1 -n "$out/Mono300.ogg" synth 300s sine 550 gain -3
# 60000 frames (more than five stream buffers of 11025): rising sweeps, so
# every stretch of the file differs from every other.
sox -R -r 44100 -c 2 -n "$out/Sweep60000.ogg" synth 60000s sine 200-4000 sine 300-6000 gain -6
sox -R -r 44100 -c 1 -n "$out/MonoSweep20000.ogg" synth 20000s sine 250-2500 gain -6
# The start of a real file followed by bytes that are no Vorbis data.
head -c 58 "$out/Stereo300.ogg" > "$out/Damaged.ogg"
i=0
while [ $i -lt 16 ]; do printf 'ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ' >> "$out/Damaged.ogg"; i=$((i + 1)); done
# Damaged files that pass the page checks (seeds of the ogg fuzz target):
# the last granule position is the largest there is, so the length reads as
# 9223372036854775807 frames; and the last page begins another stream, which
# has no Vorbis header, so the open fails with OV_EREAD.
/usr/bin/python3 tools/patch-ogg-page.py "$out/Sweep60000.ogg" "$out/LengthMax.ogg" granule=0x7fffffffffffffff
/usr/bin/python3 tools/patch-ogg-page.py "$out/Stereo300.ogg" "$out/HeaderlessLink.ogg" flags=2 serial=7
ls -l "$out"
