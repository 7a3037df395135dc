vq_add_test(helper_filepath SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilePathTest.cpp)
vq_add_test(helper_utf8file SOURCES ${CMAKE_CURRENT_LIST_DIR}/UTF8FileTest.cpp)
vq_add_test(helper_debugfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebugFileTest.cpp)
vq_add_test(helper_cmdlineparams SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdLineParamsTest.cpp)
# The real executable: the help run needs no display, the other starts do.
vq_add_test(helper_gamestart SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameStartTest.cpp LABELS display)
