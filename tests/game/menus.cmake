# The title and options screens. The unit tests run them on an application
# that is not started; the audio test on a real stream on a JACK dummy server
# of its own; the display test draws them on the shader renderer.
# The sound layer's test helpers (JACK servers of their own) live in tests/sound.
set(VQ_MENUS_TEST_DIR ${PROJECT_SOURCE_DIR}/tests/sound)

vq_add_test(menus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_title_test.cpp ${CMAKE_CURRENT_LIST_DIR}/menus_options_test.cpp
  LABELS unit)

vq_add_test(menus_audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_audio_test.cpp
  LABELS audio
  LIBS vq_sound_test_support)
target_include_directories(menus_audio_test PRIVATE ${VQ_MENUS_TEST_DIR})

vq_add_test(menus_display_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_display_test.cpp LIBS vq_gl_test_window
  LABELS display)
target_include_directories(menus_display_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/drawing)
add_dependencies(menus_display_test vq_assets)
# Beside the game, so that the manifest finds fonts/ and sounds/ as the game does.
set_target_properties(menus_display_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VQ_RUNTIME_DIR})
