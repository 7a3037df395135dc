# A build's registrations for check-test-limits.cmake to judge, copied into a
# folder of their own with `program` (the "program built there") beside them.
# Only the first knows its limit; the last runs no program of the build.
add_test(knows_its_limit "${CMAKE_CURRENT_LIST_DIR}/program")
set_tests_properties(knows_its_limit PROPERTIES TIMEOUT 60 ENVIRONMENT "VQ_TEST_TIMEOUT=60")
add_test(told_another_limit "${CMAKE_CURRENT_LIST_DIR}/program")
set_tests_properties(told_another_limit PROPERTIES TIMEOUT 60 ENVIRONMENT "DISPLAY=:1;VQ_TEST_TIMEOUT=90")
add_test(told_no_limit "${CMAKE_CURRENT_LIST_DIR}/program")
set_tests_properties(told_no_limit PROPERTIES TIMEOUT 60)
add_test(without_a_limit "${CMAKE_CURRENT_LIST_DIR}/program")
set_tests_properties(without_a_limit PROPERTIES ENVIRONMENT "VQ_TEST_TIMEOUT=60")
add_test(outside_the_build sh -c "exit 0")
set_tests_properties(outside_the_build PROPERTIES TIMEOUT 60 ENVIRONMENT "VQ_TEST_TIMEOUT=90")
