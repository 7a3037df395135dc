#!/bin/sh
# Builds the three reader fuzz targets and the font atlas one with clang's
# libFuzzer (address and undefined-behaviour sanitizers) and runs each for a
# bounded time.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS_EACH]   (default 60)
set -e
SRC=$1
WORK=$2
SECONDS_EACH=${3:-${VQ_FUZZ_SECONDS:-20}}
CXX=${FUZZ_CXX:-clang++}
command -v "$CXX" >/dev/null || { echo "fuzz: $CXX not found"; exit 1; }
mkdir -p "$WORK"
cd "$WORK"
WORK=$(pwd)
FLAGS="-std=c++17 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -I$SRC/Ruvanta -I$SRC/src"
objects=""
for f in Ruvanta/helper/FilePath.cpp Ruvanta/helper/UTF8File.cpp Ruvanta/helper/DebugFile.cpp \
         Ruvanta/helper/CmdLineParams.cpp src/VyrantQuorrelGlobalData.cpp; do
  o=$(basename "$f" .cpp).o
  $CXX $FLAGS -fsanitize=fuzzer-no-link -c "$SRC/$f" -o "$o"
  objects="$objects $o"
done
status=0
for reader in 1 2 3; do
  case $reader in 1) name=textfile ;; 2) name=config ;; 3) name=options ;; esac
  $CXX $FLAGS -fsanitize=fuzzer -DVQ_FUZZ_READER=$reader "$SRC/tests/helper/fuzz/ReaderFuzz.cpp" $objects \
    -o "fuzz-$name"
  rm -rf "corpus-$name" "files-$name"
  mkdir -p "corpus-$name" "files-$name"
  # A few seeds in each format; the fuzzer grows them.
  printf '\357\273\277a\r\nb\r\n' >"corpus-$name/lines"
  printf '\357\273\277-a Default\r\n-d 0\r\n-debug 0\r\n-h -1\r\n-help 0\r\n-m 0\r\n-w -1\r\n-win 1\r\n' \
    >"corpus-$name/config"
  printf '\357\273\277matchLength:12:30\r\nscreenShake\r\nvolume:3\r\nborderFlash:0.5\r\n' \
    >"corpus-$name/options"
  printf 'no mark\rcr\000nul\nlast' >"corpus-$name/odd"
  echo "fuzz: $name for $SECONDS_EACH s"
  if ! VQ_FUZZ_DIR="$WORK/files-$name" ./"fuzz-$name" -max_total_time="$SECONDS_EACH" -max_len=40000 \
       -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 "corpus-$name" >"fuzz-$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "fuzz-$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "fuzz-$name.log" | tail -2
  fi
  rm -rf "files-$name"
done

# The font atlas builder over faces read from memory. Seeds: the box test
# faces, the game's faces when they were fetched, and a copy of the regular
# face with every advance 65535 (made here, never committed).
FT_FLAGS="$(pkg-config --cflags freetype2 2>/dev/null || echo -I/usr/include/freetype2)"
FT_LIBS="$(pkg-config --libs freetype2 2>/dev/null || echo -lfreetype)"
$CXX $FLAGS $FT_FLAGS -fsanitize=fuzzer-no-link -c "$SRC/Ruvanta/drawing/FreetypeFontAtlas.cpp" -o FreetypeFontAtlas.o
$CXX $FLAGS $FT_FLAGS -fsanitize=fuzzer "$SRC/tests/helper/fuzz/FontAtlasFuzz.cpp" FreetypeFontAtlas.o \
  FilePath.o UTF8File.o DebugFile.o $FT_LIBS -o fuzz-fontatlas
rm -rf corpus-fontatlas
mkdir -p corpus-fontatlas
cp "$SRC/tests/drawing/data/"*.ttf corpus-fontatlas/
for face in "$SRC/assets/fonts/downloaded/"LeagueGothic-*.ttf; do
  if [ -f "$face" ]; then cp "$face" corpus-fontatlas/; fi
done
if [ -f corpus-fontatlas/LeagueGothic-Regular.ttf ] && [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 "$SRC/tests/drawing/make-wide-font.py" corpus-fontatlas/LeagueGothic-Regular.ttf \
    corpus-fontatlas/LeagueGothic-Wide.ttf 2>/dev/null || echo "fuzz: no wide seed (fontTools missing)"
fi
echo "fuzz: fontatlas for $SECONDS_EACH s"
if ! ./fuzz-fontatlas -max_total_time="$SECONDS_EACH" -max_len=200000 -timeout=60 -rss_limit_mb=6144 \
     -print_final_stats=1 corpus-fontatlas >fuzz-fontatlas.log 2>&1; then
  echo "fuzz: fontatlas FAILED"; tail -40 fuzz-fontatlas.log; status=1
else
  grep -E 'stat::number_of_executed_units|Done' fuzz-fontatlas.log | tail -2
fi
exit $status
