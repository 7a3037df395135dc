vq_add_test(embedded_images_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/embedded_images_test.cpp LABELS unit)
