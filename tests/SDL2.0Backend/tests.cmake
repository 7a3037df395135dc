vq_add_test(sdl_key_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyNamesTest.cpp)
vq_add_test(sdl_key_events SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyEventsTest.cpp LABELS display)
vq_add_test(sdl_desktop_size SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopSizeTest.cpp)
