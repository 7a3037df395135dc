# The match's ball, walls and players, stepped without a window.
vq_add_test(actors_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actors_ball_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/actors_player_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/actors_collision_test.cpp
  LABELS unit)

# Ball and players drawn with the game's images on a real window (Xvfb).
vq_add_test(actors_drawing_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actors_drawing_test.cpp LIBS vq_gl_test_window
  LABELS display)
target_include_directories(actors_drawing_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/drawing)
