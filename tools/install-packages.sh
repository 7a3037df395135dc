#!/bin/sh
# Installs the Debian packages that building, running and testing need
# (valgrind for the instruction counts of tools/bench-match-frame.sh, npm for
# the fonts of tools/fetch-fonts.sh, gdb and glibc's symbols for the tests'
# backtraces of a stalled game and for telling libjack's deadlock), and any
# further packages named as arguments (for a tool script's own needs). Skips
# apt when everything is present already. Run as root.
set -e
PACKAGES="build-essential cmake pkg-config git ca-certificates libsdl2-dev libsdl2-image-dev
 libglew-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
 libfreetype-dev portaudio19-dev libasound2-dev libjack-jackd2-dev libvorbis-dev libogg-dev libgtest-dev libgmock-dev
 libbenchmark-dev xvfb xauth jackd2 jack-tools libasound2-plugins alsa-utils sox libsox-fmt-all
 espeak-ng vorbis-tools python3-fonttools x11-utils clang libclang-rt-14-dev valgrind gdb libc6-dbg $*"
# Debian's npm only where no npm is there: it conflicts with a Node.js
# installed otherwise, which brings its own npm.
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  # jackd2 asks about real-time priority; answer no without a prompt.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
