#!/bin/sh
# Installs what is missing, builds the game (with its fonts and sounds beside
# it, no test) and starts it. Arguments go to the game.
set -e
cd "$(dirname "$0")/.."
tools/install-packages.sh
tools/build.sh vyrant-quorrel
exec build/bin/vyrant-quorrel "$@"
