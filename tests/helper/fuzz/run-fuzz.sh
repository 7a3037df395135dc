#!/bin/sh
# Builds and runs the libFuzzer targets over the readers of outside data,
# with clang's address and undefined-behaviour sanitizers.
#   run-fuzz.sh list                        the target names
#   run-fuzz.sh build SOURCE_DIR WORK_DIR [TARGET...]
#                                           builds the targets (default all)
#                                           into WORK_DIR
#   run-fuzz.sh run SOURCE_DIR WORK_DIR TARGET [RUNS [libFuzzer options...]]
#                                           runs one built target over its seeds,
#                                           its corpus and then RUNS new inputs
#                                           (default VQ_FUZZ_RUNS, else the
#                                           target's own count), however long
#                                           that takes; prints how many inputs it
#                                           executed and fails when it found a
#                                           failing input or executed fewer (a
#                                           -max_total_time among the options may
#                                           end it first: then it only reports)
# A target is one entry of TARGETS and one case in target_info, which names
# its own source file and what it needs beyond the helper sources. The per-user
# files and sounds live in memory (MemoryFiles.cpp, linked with the wrapped
# calls of WRAPS), so a run writes only its corpus, its log and the inputs
# it finds failing, all in WORK_DIR.
set -e

# Every target, in the order the suite runs them.
TARGETS="textfile config options keyconfig cmdline ogg fontatlas"

# The calls MemoryFiles.cpp models, then those it refuses on a memory path.
WRAPS="-Wl,--wrap=stat,--wrap=mkdir,--wrap=fopen,--wrap=open,--wrap=rename,--wrap=unlink,--wrap=lstat\
,--wrap=readlink,--wrap=opendir,--wrap=readdir,--wrap=closedir,--wrap=kill\
,--wrap=access,--wrap=faccessat,--wrap=chmod,--wrap=chown,--wrap=lchown,--wrap=truncate,--wrap=rmdir\
,--wrap=remove,--wrap=realpath,--wrap=creat,--wrap=freopen,--wrap=mkfifo,--wrap=symlink,--wrap=link\
,--wrap=chdir,--wrap=utimensat,--wrap=fstatat,--wrap=openat,--wrap=unlinkat,--wrap=renameat,--wrap=mkdirat\
,--wrap=readlinkat"
HELPER="Ruvanta/helper/FilePath.cpp Ruvanta/helper/UTF8File.cpp Ruvanta/helper/PerUserFile.cpp Ruvanta/helper/DebugFile.cpp
        tests/helper/fuzz/MemoryFiles.cpp"

# Sets for target $1: source (the target's own file), defines, cflags (for
# it and its sources), sources (the code it runs), libs, wraps, maxlen,
# runs (the new inputs a test run executes after its seeds and corpus: a fixed
# amount of work, so that a slow or loaded machine only takes longer), seeds (one per
# line, either name=printf-format or a file of the source tree) and longline
# (the printf-format of the seed "long", where each | stands for a run of
# 17000 bytes: a line longer than a text line may be) and sanitize (ASan
# options the target adds to the run's).
target_info() {
  source=tests/helper/fuzz/ReaderFuzz.cpp
  defines=""
  cflags=""
  sources=$HELPER
  libs=""
  wraps=$WRAPS
  maxlen=40000
  runs=1000
  longline=""
  timeout=10
  rss=1024
  sanitize=""
  # Damaged text: no byte-order mark, a lone CR, a NUL, no last line break.
  odd='odd=no mark\rcr\000nul\nlast'
  case $1 in
    textfile)
      defines=-DVQ_FUZZ_READER=1
      seeds="$odd
lines=\357\273\277a\r\nb\r\n" ;;
    config)
      defines=-DVQ_FUZZ_READER=2
      sources="$sources Ruvanta/helper/CmdLineParams.cpp"
      longline='\357\273\277-d 0\r\n-a |\r\n-w 640\r\n'
      seeds="$odd
config=\357\273\277-a Default\r\n-d 0\r\n-debug 0\r\n-h -1\r\n-help 0\r\n-m 0\r\n-w -1\r\n-win 1\r\n" ;;
    options)
      defines=-DVQ_FUZZ_READER=3
      sources="$sources src/VyrantQuorrelGlobalData.cpp"
      longline='\357\273\277volume:3\r\nscreenShake:|\r\nmatchLength:2\r\n'
      seeds="$odd
options=\357\273\277matchLength:12:30\r\nscreenShake\r\nvolume:3\r\nborderFlash:0.5\r\n" ;;
    keyconfig)
      defines=-DVQ_FUZZ_READER=4
      sources="$sources Ruvanta/framework/KeyManager.cpp"
      longline='\357\273\277P1Up w\r\nP1Down |\r\nEscape Escape\r\n'
      seeds="$odd
keys=\357\273\277P2Down CursorDown\r\nEscape\r\n\r\nP1Up  w\r\nP1Kick Joy0Button0\r\nP1Up w" ;;
    cmdline)
      # Arguments one per line, then a NUL and config.txt.
      defines=-DVQ_FUZZ_READER=5
      sources="$sources Ruvanta/helper/CmdLineParams.cpp"
      longline='--drawer\n|\n-w\n800\000\357\273\277-a |\r\n-d 0\r\n'
      seeds="first=--width\n800\n-win\n--drawer\nGLImmediateDrawer\n-a\nJACK\n--help
later=-w\n-h\n600\n--debug\000\357\273\277-a Windows WASAPI\r\n-d 0\r\n-win\r\n-w 640\r\n
stored=\000\357\273\277-a Default\r\n-d 0\r\n-debug 0\r\n-h -1\r\n-m 0\r\n-w -1\r\n-win 1\r\n" ;;
    ogg)
      source=tests/helper/fuzz/OggFuzz.cpp
      sources="$sources Ruvanta/sound/SoundFileLoader.cpp Ruvanta/sound/VorbisfileLoader.cpp"
      libs=$(pkg-config --libs vorbisfile vorbis ogg)
      wraps="$WRAPS,--wrap=ov_fopen"
      maxlen=12000
      # libvorbisfile keeps no frame pointers: only the slow unwinder follows
      # a leak's stack to the library call its suppression names (it costs
      # about two thirds of the executions).
      sanitize=fast_unwind_on_malloc=0
      seeds="tests/data/sound/Stereo300.ogg
tests/data/sound/Mono300.ogg
tests/data/sound/Damaged.ogg
tests/data/sound/MonoSweep20000.ogg
tests/data/sound/Sweep60000.ogg
tests/data/sound/LengthMax.ogg
tests/data/sound/HeaderlessLink.ogg
assets/sounds/BeepLo.ogg" ;;
    fontatlas)
      # Faces read by FreeType from memory; no per-user file is touched.
      source=tests/helper/fuzz/FontAtlasFuzz.cpp
      sources="Ruvanta/helper/FilePath.cpp Ruvanta/helper/UTF8File.cpp Ruvanta/helper/DebugFile.cpp
               Ruvanta/drawing/FreetypeFontAtlas.cpp"
      cflags=$(pkg-config --cflags freetype2 2>/dev/null || echo -I/usr/include/freetype2)
      libs=$(pkg-config --libs freetype2 2>/dev/null || echo -lfreetype)
      wraps=""
      runs=20  # faces are slow: 3 to 10 a second on an idle core
      maxlen=200000
      timeout=60
      rss=6144
      seeds="tests/drawing/data/BoxFont.ttf
tests/drawing/data/BoxFontWide.ttf" ;;
    *) echo "fuzz: no target $1 (targets: $TARGETS)"; return 1 ;;
  esac
}

command=$1
if [ "$command" = list ]; then echo "$TARGETS"; exit 0; fi
[ $# -ge 3 ] || { echo "usage: see the head of $0"; exit 2; }
SRC=$(cd "$2" && pwd)
mkdir -p "$3"
WORK=$(cd "$3" && pwd)
CXX=${FUZZ_CXX:-clang++}
# Compiled from the source folder and linked in the work folder, so that
# neither path needs to be free of blanks.
FLAGS="-std=c++17 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -IRuvanta -Isrc -Itests/helper/fuzz"

build() {
  command -v "$CXX" >/dev/null || { echo "fuzz: $CXX not found"; exit 1; }
  rm -rf "$WORK/obj"
  mkdir -p "$WORK/obj"
  for name in ${*:-$TARGETS}; do
    target_info "$name"
    objects=""
    for f in $sources; do
      # Each object once, shared by the targets that need it.
      o=obj/$(basename "$f" .cpp).o
      [ -f "$WORK/$o" ] ||
        (cd "$SRC" && $CXX $FLAGS $cflags -fsanitize=fuzzer-no-link -c "$f" -o "$WORK/$o")
      objects="$objects $o"
    done
    (cd "$SRC" && $CXX $FLAGS $cflags -fsanitize=fuzzer-no-link $defines -c "$source" \
       -o "$WORK/obj/fuzz-$name.o")
    (cd "$WORK" && $CXX $FLAGS -fsanitize=fuzzer "obj/fuzz-$name.o" $objects $wraps $libs -o "fuzz-$name")
    rm -rf "$WORK/seeds-$name"
    mkdir -p "$WORK/seeds-$name"
    printf "%s\n" "$seeds" | while IFS= read -r seed; do
      case $seed in
        *=*) printf -- "${seed#*=}" >"$WORK/seeds-$name/${seed%%=*}" ;;
        *) cp "$SRC/$seed" "$WORK/seeds-$name/" ;;
      esac
    done
    if [ -n "$longline" ]; then
      long=$(head -c 17000 /dev/zero | tr '\0' 'x')
      rest=$longline
      : >"$WORK/seeds-$name/long"
      while :; do
        printf -- "${rest%%|*}" >>"$WORK/seeds-$name/long"
        case $rest in
          *'|'*) printf '%s' "$long" >>"$WORK/seeds-$name/long"; rest=${rest#*|} ;;
          *) break ;;
        esac
      done
    fi
    if [ "$name" = fontatlas ]; then
      # The game's faces when they were fetched, and a copy of the regular one
      # with every advance 65535 (made here, never committed).
      for face in "$SRC/assets/fonts/downloaded/"LeagueGothic-*.ttf; do
        if [ -f "$face" ]; then cp "$face" "$WORK/seeds-$name/"; fi
      done
      if [ -f "$WORK/seeds-$name/LeagueGothic-Regular.ttf" ] && [ -x /usr/bin/python3 ]; then
        /usr/bin/python3 "$SRC/tests/drawing/make-wide-font.py" "$WORK/seeds-$name/LeagueGothic-Regular.ttf" \
          "$WORK/seeds-$name/LeagueGothic-Wide.ttf" 2>/dev/null || echo "fuzz: no wide seed (fontTools missing)"
      fi
    fi
    echo "fuzz: built $name"
  done
}

run() {
  name=$1
  target_info "$name"
  new=${2:-${VQ_FUZZ_RUNS:-$runs}}
  shift; [ $# -gt 0 ] && shift
  [ -x "$WORK/fuzz-$name" ] || { echo "fuzz: $name is not built"; exit 1; }
  # The corpus grows from the seeds; a failing input is kept as
  # found-<target>-crash-<hash> (or -timeout-, -oom-, -leak-; a slow-unit- one
  # is only slow).
  mkdir -p "$WORK/corpus-$name"
  rm -f "$WORK/found-$name-"*
  initial=$(find "$WORK/corpus-$name" "$WORK/seeds-$name" -type f | wc -l)
  required=$((initial + new))
  bounded=""
  case " $* " in *" -max_total_time="*) bounded=yes ;; esac
  echo "fuzz: $name over $initial seeds and corpus, then $new new inputs${bounded:+ (or until its time is up)}"
  # -runs counts every input executed: the seeds and the corpus, libFuzzer's
  # own empty input, then the new ones.
  # A small quarantine keeps freed memory warm: five times the executions,
  # while a use after free within the last 16 MB freed is still caught.
  # Leaks that system libraries own are suppressed as in the sanitizer suite.
  if ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}${sanitize:+:$sanitize} \
     LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions="'$SRC/tools/lsan-suppressions.txt'":print_suppressions=0} \
     VQ_FUZZ_DIR="$WORK/memory-$name" "$WORK/fuzz-$name" \
       -runs=$((required + 1)) -max_len=$maxlen -timeout=$timeout -rss_limit_mb=$rss -print_final_stats=1 \
       -artifact_prefix="$WORK/found-$name-" "$@" \
       "$WORK/corpus-$name" "$WORK/seeds-$name" >"$WORK/fuzz-$name.log" 2>&1; then
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|^Done' "$WORK/fuzz-$name.log"
  else
    echo "fuzz: $name FAILED"; tail -40 "$WORK/fuzz-$name.log"; exit 1
  fi
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$WORK/fuzz-$name.log" | tail -1)
  echo "fuzz: $name executed ${executed:-no} inputs (at least $required required: $initial seeds and corpus," \
    "then $new new)"
  if [ "${executed:-0}" -lt "$required" ] && [ -z "$bounded" ]; then
    echo "fuzz: $name FAILED: it ended before it had executed its new inputs"
    exit 1
  fi
  return 0
}

case $command in
  build) shift 3; build "$@" ;;
  run) shift 3; run "$@" ;;
  *) echo "usage: see the head of $0"; exit 2 ;;
esac
