# Every test runs with this environment, and so do the programs it starts
# (tools/test-asan.sh preloads libraries through it).
set(VQ_TEST_ENVIRONMENT "" CACHE STRING "Environment of every test: a list of VAR=value")

# A build may leave tests out (the sanitizer builds name those that cannot run
# under them): their programs are built only on request and not registered.
set(VQ_SKIPPED_TESTS "" CACHE STRING "Tests this build neither builds nor registers: a list of names")
# The benchmarks are timing programs that no test runs.
option(VQ_BUILD_BENCHMARKS "Build the benchmark programs by default" ON)

# vq_benchmark(<target>...): marks benchmark programs; without
# VQ_BUILD_BENCHMARKS they are built only on request.
function(vq_benchmark)
  if(NOT VQ_BUILD_BENCHMARKS)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# vq_test_environment(<test>...) gives tests registered with add_test the
# environment above; vq_add_test does it itself.
function(vq_test_environment)
  if(VQ_TEST_ENVIRONMENT)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${VQ_TEST_ENVIRONMENT})
  endif()
endfunction()

# CTest stops a test program after this many seconds. The program knows the
# limit (VQ_TEST_TIMEOUT) and stops itself a minute before, saying which case
# was running and where the games it started were (tests/support/GameWatch.cpp).
set(VQ_TEST_TIMEOUT 600)

# vq_add_test(<name> SOURCES ... [LABELS ...] [LIBS ...] [ARGS ...])
# One GoogleTest executable registered as one CTest test (vq_register_test),
# run with the ARGS.
function(vq_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LABELS;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${VQ_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vq_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VQ_GAME_EXE="$<TARGET_FILE:vyrant-quorrel>"
    VQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(name IN_LIST VQ_SKIPPED_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  vq_register_test(${name} ${name} LABELS ${T_LABELS} ARGS ${T_ARGS})
endfunction()

# vq_register_test(<name> <program> [LABELS ...] [ARGS ...])
# Registers the test executable <program> (one of vq_add_test's) as the CTest
# test <name>, run with the ARGS: a program whose cases run as two tests is
# registered once more. The test's limit is VQ_TEST_TIMEOUT, which the
# program knows. A run that skipped a test exits with 77 and shows as
# "Skipped". Labels:
#   display  needs an X server (tools/ctest-harness.sh starts one)
#   audio    needs a JACK dummy server (the harness starts one; without it
#            each test starts its own). Audio tests run one at a time, so a
#            run holds at most two JACK servers against JACK's limit of 8
#            on a machine, and no two streams meet on the shared one.
function(vq_register_test name program)
  cmake_parse_arguments(T "" "" "LABELS;ARGS" ${ARGN})
  if(program IN_LIST VQ_SKIPPED_TESTS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${program} --gtest_brief=1 ${T_ARGS})
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${VQ_TEST_TIMEOUT} SKIP_RETURN_CODE 77
    ENVIRONMENT VQ_TEST_TIMEOUT=${VQ_TEST_TIMEOUT})
  if(audio IN_LIST labels)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK vq_jack)
  endif()
  vq_test_environment(${name})
endfunction()
