# Sparks, announcer and power bars: stepped without a window, and drawn by the
# shader renderer.
vq_add_test(game_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/objects_test.cpp LABELS unit)
vq_add_test(game_objects_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objects_display_test.cpp LIBS vq_gl_test_window
  LABELS display)
target_include_directories(game_objects_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../drawing)
