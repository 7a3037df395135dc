vq_add_test(helper_filepath SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilePathTest.cpp)
vq_add_test(helper_utf8file SOURCES ${CMAKE_CURRENT_LIST_DIR}/UTF8FileTest.cpp)
# The DebugFileChild cases run only in the child processes the others start.
vq_add_test(helper_debugfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebugFileTest.cpp
  ARGS --gtest_filter=-DebugFileChild.*)
vq_add_test(helper_cmdlineparams SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdLineParamsTest.cpp)
# The real executable: the help run needs no display, the other starts do.
vq_add_test(helper_gamestart SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameStartTest.cpp LABELS display)
# Fuzzing the readers of damaged input (text file, config.txt, options.txt)
# with libFuzzer for a bounded time each (VQ_FUZZ_SECONDS, default 20).
find_program(VQ_CLANGXX NAMES clang++ clang++-14)
if(VQ_CLANGXX)
  add_test(NAME helper_fuzz_readers
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/helper/fuzz/run-fuzz.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/fuzz)
  set_tests_properties(helper_fuzz_readers PROPERTIES
    LABELS "unit;fuzz" TIMEOUT 900 ENVIRONMENT "FUZZ_CXX=${VQ_CLANGXX}")
endif()
