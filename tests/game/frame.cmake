vq_add_test(application_clock_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_clock_test.cpp)
vq_add_test(application_events_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_events_test.cpp LABELS display)
vq_add_test(application_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_e2e_test.cpp LABELS display)
