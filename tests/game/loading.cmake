vq_add_test(resource_manifest_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_manifest_test.cpp)
vq_add_test(loading_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/loading_screen_test.cpp LABELS display)
add_dependencies(loading_screen_test vq_assets)
vq_add_test(loading_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/loading_e2e_test.cpp LABELS display)
