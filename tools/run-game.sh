#!/bin/sh
# Installs what is missing, builds and starts the game. Arguments go to the game.
set -e
cd "$(dirname "$0")/.."
tools/install-packages.sh
tools/build.sh
exec build/bin/vyrant-quorrel "$@"
