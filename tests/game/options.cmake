# The game options and options.txt; the real-run test opens a window.
vq_add_test(game_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionsTest.cpp)
vq_add_test(game_options_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionsGameTest.cpp LABELS display)
# The real game with settings files it cannot save.
vq_add_test(game_settings_files_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_files_e2e_test.cpp LABELS display)
# The real game with its folders under names that are not plain UTF-8 text.
vq_add_test(game_folder_names_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_names_e2e_test.cpp LABELS display)
# The real game with a FIFO in place of a settings file or of its debug log,
# and with settings files it may not read.
vq_add_test(game_settings_special_files_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_special_files_e2e_test.cpp
  LIBS vq_game_window LABELS display)
# The real game asked to quit again while it shuts down.
vq_add_test(game_quit_signals_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_signals_e2e_test.cpp
  LABELS display LIBS vq_game_window)
# The real game whose process holds at its end, inside exit() after the game's
# own exit-time destructors (vq_hold_at_exit).
vq_add_test(game_quit_held_exit_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_held_exit_e2e_test.cpp LABELS display)
target_compile_definitions(game_quit_held_exit_run PRIVATE VQ_HOLD_AT_EXIT="$<TARGET_FILE:vq_hold_at_exit>")
add_dependencies(game_quit_held_exit_run vq_hold_at_exit vyrant-quorrel vq_assets)
