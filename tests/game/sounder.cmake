# The game's sound engine. The sound layer's test helpers (debug log, JACK
# servers of their own) live in tests/sound.
set(VQ_SOUND_TEST_DIR ${PROJECT_SOURCE_DIR}/tests/sound)

vq_add_test(sounder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_test.cpp
  LABELS unit
  LIBS vq_sound_test_support)
target_include_directories(sounder_test PRIVATE ${VQ_SOUND_TEST_DIR})

# The engine's output against the mix written out frame by frame, over
# random runs.
vq_add_test(sounder_plain_mix_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_plain_mix_test.cpp
  LABELS unit)
# The same with the mixing code (the voice and the engine) built again on
# plain floats, the path of processors without SSE; these objects take the
# place of the libraries' own.
vq_add_test(sounder_plain_mix_nosse_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_plain_mix_test.cpp
          ${PROJECT_SOURCE_DIR}/src/QuorrelSounder.cpp
          ${PROJECT_SOURCE_DIR}/Ruvanta/sound/Voice.cpp
  LABELS unit)
target_compile_definitions(sounder_plain_mix_nosse_test PRIVATE RVT_FOUR_FLOATS_PLAIN)

# A real stream on a JACK dummy server (the harness's or its own); replaces malloc and the
# lock calls to watch the audio thread.
vq_add_test(sounder_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_stream_test.cpp
  LABELS audio
  LIBS vq_sound_test_support ${CMAKE_DL_LIBS})
target_include_directories(sounder_stream_test PRIVATE ${VQ_SOUND_TEST_DIR})
# Plays the game's own sounds from beside the executable.
add_dependencies(sounder_stream_test vq_assets)
add_dependencies(sounder_test vq_assets)

# Starts, mixes and refills racing; also meant for a -fsanitize=thread build.
vq_add_test(sounder_race_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_race_test.cpp
  LABELS unit)

# Not a test: run build/tests/sounder_benchmark by hand for the cost of
# process at full load.
find_package(benchmark REQUIRED)
add_executable(sounder_benchmark ${CMAKE_CURRENT_LIST_DIR}/sounder_benchmark.cpp)
vq_benchmark(sounder_benchmark)
target_compile_options(sounder_benchmark PRIVATE ${VQ_WARNINGS})
target_link_libraries(sounder_benchmark PRIVATE QuorrelGame benchmark::benchmark)
# SDL_mixer, where installed, mixes the same voices for comparison; neither
# the game nor the tests need it.
find_package(SDL2_mixer CONFIG QUIET)
if(TARGET SDL2_mixer::SDL2_mixer)
  target_link_libraries(sounder_benchmark PRIVATE SDL2_mixer::SDL2_mixer SDL2::SDL2)
  target_compile_definitions(sounder_benchmark PRIVATE VQ_HAVE_SDL_MIXER)
endif()

# Samples no microphone gives (NaN, infinities, denormals, huge values)
# through process.
vq_add_test(sounder_input_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_input_test.cpp
  LABELS unit)
