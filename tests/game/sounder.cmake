# The game's sound engine. The sound layer's test helpers (debug log, JACK
# servers of their own) live in tests/sound.
set(VQ_SOUND_TEST_DIR ${PROJECT_SOURCE_DIR}/tests/sound)

vq_add_test(sounder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sounder_test.cpp
  LABELS unit
  LIBS vq_sound_test_support)
target_include_directories(sounder_test PRIVATE ${VQ_SOUND_TEST_DIR})
