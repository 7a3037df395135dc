# The title and options screens. The unit tests run them on an application
# that is not started; the audio test on a real stream on a JACK dummy server
# of its own; the display test draws them on the shader renderer.
set(VQ_MENUS_TEST_DIR ${PROJECT_SOURCE_DIR}/tests/sound)

vq_add_test(menus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_title_test.cpp ${CMAKE_CURRENT_LIST_DIR}/menus_options_test.cpp
  LABELS unit)
