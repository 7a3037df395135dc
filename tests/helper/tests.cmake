vq_add_test(helper_filepath SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilePathTest.cpp)
vq_add_test(helper_utf8file SOURCES ${CMAKE_CURRENT_LIST_DIR}/UTF8FileTest.cpp)
vq_add_test(helper_debugfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebugFileTest.cpp)
