# Sound layer, threads and their back ends.
add_library(vq_sound_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/SoundTestSupport.cpp)
target_link_libraries(vq_sound_test_support PUBLIC vq_test_support PkgConfig::LIBJACK)
target_compile_definitions(vq_sound_test_support PRIVATE VQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

vq_add_test(sound_thread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadTest.cpp LIBS vq_sound_test_support)
vq_add_test(sound_delay_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DelayEffectTest.cpp LIBS vq_sound_test_support)
vq_add_test(sound_voice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceTest.cpp LIBS vq_sound_test_support)
vq_add_test(sound_loader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoaderTest.cpp LIBS vq_sound_test_support)
# The resource list (in Ruvanta) calls the game's manifest (in QuorrelGame),
# which the linker has passed by then: ask for it up front.
target_link_options(sound_loader_test PRIVATE "LINKER:--undefined=_ZN12ResourceList16addGameResourcesEv")
vq_add_test(sound_device_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortAudioDeviceTest.cpp
  LIBS vq_sound_test_support PkgConfig::PORTAUDIO LABELS audio ARGS --gtest_filter=-DeviceServerLoss.*)
# A device whose JACK server has ended leaves PortAudio initialised to the end
# of the process, which later devices of that process would inherit: the
# server-loss cases run in a process of their own.
vq_register_test(sound_device_server_loss_test sound_device_test LABELS audio ARGS --gtest_filter=DeviceServerLoss.*)

# libjack's threads held back (vq_delay_thread_start), in a probe program of
# the test's own.
add_executable(sound_jack_thread_probe ${CMAKE_CURRENT_LIST_DIR}/jack_thread_start_probe.cpp)
target_compile_options(sound_jack_thread_probe PRIVATE ${VQ_WARNINGS})
target_link_libraries(sound_jack_thread_probe PRIVATE Ruvanta)
vq_add_test(sound_jack_thread_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/JackThreadStartTest.cpp
  LIBS vq_sound_test_support LABELS audio)
target_compile_definitions(sound_jack_thread_start_test PRIVATE
  VQ_JACK_THREAD_PROBE="$<TARGET_FILE:sound_jack_thread_probe>"
  VQ_DELAY_THREAD_START="$<TARGET_FILE:vq_delay_thread_start>")
add_dependencies(sound_jack_thread_start_test sound_jack_thread_probe vq_delay_thread_start)

# Not a test: run build/tests/sound_voice_benchmark by hand.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(sound_voice_benchmark ${CMAKE_CURRENT_LIST_DIR}/VoiceBenchmark.cpp)
  vq_benchmark(sound_voice_benchmark)
  target_link_libraries(sound_voice_benchmark PRIVATE Ruvanta benchmark::benchmark)
  target_compile_definitions(sound_voice_benchmark PRIVATE VQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
