vq_add_test(drawing_matrix_stack_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatrixStackTest.cpp)

vq_add_test(drawing_image_loader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageLoaderTest.cpp)

vq_add_test(drawing_gles_drawer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GLTestWindow.cpp
  LABELS display)
