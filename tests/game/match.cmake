# The match: its flow and rules stepped on a clock the tests move, and its
# picture on the shader renderer.
set(VQ_MATCH_TEST_DIRS ${PROJECT_SOURCE_DIR}/tests/drawing ${CMAKE_CURRENT_LIST_DIR})

vq_add_test(match_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_test.cpp LIBS vq_gl_test_window)
target_include_directories(match_test PRIVATE ${VQ_MATCH_TEST_DIRS})

vq_add_test(match_drawing_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_drawing_test.cpp LIBS vq_gl_test_window
  LABELS display)
target_include_directories(match_drawing_test PRIVATE ${VQ_MATCH_TEST_DIRS})
# The game's faces from beside the executable.
add_dependencies(match_drawing_test vq_assets)

# Built beside the game, where the application finds fonts/ and sounds/.
vq_add_test(match_game_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_game_test.cpp LIBS vq_gl_test_window
  LABELS display)
target_include_directories(match_game_test PRIVATE ${VQ_MATCH_TEST_DIRS})
set_target_properties(match_game_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VQ_RUNTIME_DIR})
add_dependencies(match_game_test vq_assets)

# Not a test: one frozen match frame on both renderers (tools/bench-match-frame.sh).
# Built beside the game, where the renderers find the game's faces.
add_executable(frame_benchmark ${CMAKE_CURRENT_LIST_DIR}/frame_benchmark.cpp)
vq_benchmark(frame_benchmark)
target_compile_options(frame_benchmark PRIVATE ${VQ_WARNINGS})
target_include_directories(frame_benchmark PRIVATE ${VQ_MATCH_TEST_DIRS})
target_link_libraries(frame_benchmark PRIVATE QuorrelGame)
set_target_properties(frame_benchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VQ_RUNTIME_DIR})
add_dependencies(frame_benchmark vq_assets)
