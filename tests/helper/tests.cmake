vq_add_test(helper_filepath SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilePathTest.cpp)
vq_add_test(helper_utf8file SOURCES ${CMAKE_CURRENT_LIST_DIR}/UTF8FileTest.cpp)
