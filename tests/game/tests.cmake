include(${CMAKE_CURRENT_LIST_DIR}/frame.cmake)
