vq_add_test(application_clock_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_clock_test.cpp)
vq_add_test(application_x_errors_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_x_errors_test.cpp)
vq_add_test(application_events_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_events_test.cpp LABELS display)
vq_add_test(application_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_e2e_test.cpp LABELS display
  LIBS vq_game_window)
# X errors that other programs cause, each on an X server of its own, with the
# test support's other X client.
vq_add_test(application_x_errors_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_x_errors_e2e_test.cpp
  LABELS display LIBS vq_game_window)
target_compile_definitions(application_x_errors_e2e_test PRIVATE
  VQ_HOLD_AT_SDL_CALL="$<TARGET_FILE:vq_hold_at_sdl_call>"
  VQ_X_REQUEST_FAILS="$<TARGET_FILE:vq_x_request_fails>")
add_dependencies(application_x_errors_e2e_test vq_hold_at_sdl_call vq_x_request_fails vq_other_x_client
  vyrant-quorrel)
# Starts and kills a JACK dummy server of its own, also while the quit's stream
# stop is held (vq_hold_after_stream_stop). The restarted-server cases,
# ten games and more, run as a test of their own, each half well within the
# limit on a slow sanitized run.
vq_add_test(application_audio_server_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_audio_server_e2e_test.cpp LABELS audio display
  LIBS vq_sound_test_support ARGS --gtest_filter=-AudioServerRestart.*)
target_include_directories(application_audio_server_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
target_compile_definitions(application_audio_server_e2e_test PRIVATE
  VQ_HOLD_AFTER_STREAM_STOP="$<TARGET_FILE:vq_hold_after_stream_stop>")
add_dependencies(application_audio_server_e2e_test vq_hold_after_stream_stop)
vq_register_test(application_audio_server_restart_e2e_test application_audio_server_e2e_test
  LABELS audio display ARGS --gtest_filter=AudioServerRestart.*)
# Every new thread of the game held back (vq_delay_thread_start); on the
# harness's JACK dummy server, else on one of its own.
vq_add_test(application_thread_start_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_thread_start_e2e_test.cpp LABELS audio display
  LIBS vq_sound_test_support)
target_include_directories(application_thread_start_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
target_compile_definitions(application_thread_start_e2e_test PRIVATE
  VQ_DELAY_THREAD_START="$<TARGET_FILE:vq_delay_thread_start>")
add_dependencies(application_thread_start_e2e_test vq_delay_thread_start vyrant-quorrel vq_assets)
# PortAudio's stream close or terminate made to abort or never return at the
# quit (vq_sound_fails_at_quit), on a JACK dummy server of its own.
vq_add_test(quit_sound_failure_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_sound_failure_e2e_test.cpp LABELS audio display
  LIBS vq_sound_test_support vq_game_window)
target_include_directories(quit_sound_failure_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
target_compile_definitions(quit_sound_failure_e2e_test PRIVATE
  VQ_SOUND_FAILS_AT_QUIT="$<TARGET_FILE:vq_sound_fails_at_quit>")
add_dependencies(quit_sound_failure_e2e_test vq_sound_fails_at_quit vyrant-quorrel vq_assets)
