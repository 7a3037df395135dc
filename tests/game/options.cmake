# The game options and options.txt; the real-run test opens a window.
vq_add_test(game_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionsTest.cpp)
vq_add_test(game_options_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionsGameTest.cpp LABELS display)
