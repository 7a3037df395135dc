vq_add_test(helper_filepath SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilePathTest.cpp)
vq_add_test(helper_utf8file SOURCES ${CMAKE_CURRENT_LIST_DIR}/UTF8FileTest.cpp)
vq_add_test(helper_peruserfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/PerUserFileTest.cpp)
# Its own executable: it replaces fsync and rename to see their order.
vq_add_test(helper_peruserfile_sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/PerUserFileSyncTest.cpp
  LIBS ${CMAKE_DL_LIBS})
# The DebugFileChild cases run only in the child processes the others start.
vq_add_test(helper_debugfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebugFileTest.cpp
  ARGS --gtest_filter=-DebugFileChild.*)
vq_add_test(helper_cmdlineparams SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdLineParamsTest.cpp)
# The real executable: the help run needs no display, the other starts do.
vq_add_test(helper_gamestart SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameStartTest.cpp LABELS display)
# libFuzzer targets over the readers of outside data (text files, config.txt
# with the command line, options.txt, keyconfig.txt, sound files, font faces),
# built once by one test and each run by its own over its seeds, its corpus and
# a fixed count of new inputs (VQ_FUZZ_RUNS, else the target's own), however
# long a loaded machine takes. The target list is run-fuzz.sh's;
# tools/fuzz-long.sh makes the long runs.
find_program(VQ_CLANGXX NAMES clang++ clang++-14)
if(VQ_CLANGXX)
  set(vq_fuzz_script ${PROJECT_SOURCE_DIR}/tests/helper/fuzz/run-fuzz.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vq_fuzz_script})
  execute_process(COMMAND sh ${vq_fuzz_script} list OUTPUT_VARIABLE vq_fuzz_targets
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(vq_fuzz_targets)
  add_test(NAME helper_fuzz_build
    COMMAND sh ${vq_fuzz_script} build ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/fuzz)
  set_tests_properties(helper_fuzz_build PROPERTIES
    LABELS fuzz TIMEOUT 900 FIXTURES_SETUP vq_fuzz ENVIRONMENT "FUZZ_CXX=${VQ_CLANGXX}")
  vq_test_environment(helper_fuzz_build)
  foreach(target ${vq_fuzz_targets})
    add_test(NAME helper_fuzz_${target}
      COMMAND sh ${vq_fuzz_script} run ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/fuzz ${target})
    set_tests_properties(helper_fuzz_${target} PROPERTIES
      LABELS fuzz TIMEOUT 900 FIXTURES_REQUIRED vq_fuzz)
    vq_test_environment(helper_fuzz_${target})
  endforeach()
endif()
