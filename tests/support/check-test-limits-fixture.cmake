# cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -P check-test-limits-fixture.cmake
# check-test-limits.cmake first on a fixture (test-limits-fixture/, copied
# into the build folder), where it must fail and name exactly the
# registrations whose program does not know its limit, then on the build.
set(check ${CMAKE_CURRENT_LIST_DIR}/check-test-limits.cmake)
set(fixture ${BUILD_DIR}/test-limits-fixture)
file(REMOVE_RECURSE ${fixture})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/test-limits-fixture/ DESTINATION ${fixture})
execute_process(COMMAND ${CMAKE_COMMAND} -DCTEST=${CTEST} -DBUILD_DIR=${fixture} -P ${check}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
file(REMOVE_RECURSE ${fixture})
set(faults "")
if(result EQUAL 0)
  string(APPEND faults "\n  it passed")
endif()
foreach(named "told_another_limit: TIMEOUT '60.0', VQ_TEST_TIMEOUT '90'"
    "told_no_limit: TIMEOUT '60.0', VQ_TEST_TIMEOUT ''" "without_a_limit: TIMEOUT '', VQ_TEST_TIMEOUT '60'")
  string(FIND "${out}" "${named}" at)
  if(at EQUAL -1)
    string(APPEND faults "\n  it did not name ${named}")
  endif()
endforeach()
foreach(passed knows_its_limit outside_the_build)
  string(FIND "${out}" "${passed}:" at)
  if(NOT at EQUAL -1)
    string(APPEND faults "\n  it named ${passed}")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "check-test-limits.cmake misjudged the fixture's registrations:${faults}\nit said:\n${out}")
endif()
message(STATUS "the fixture's registrations without their limit are named")
include(${check})
