vq_add_test(sdl_key_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyNamesTest.cpp)
