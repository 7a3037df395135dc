# The match's ball, walls and players, stepped without a window.
vq_add_test(actors_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actors_ball_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/actors_player_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/actors_collision_test.cpp
  LABELS unit)
