vq_add_test(drawing_matrix_stack_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatrixStackTest.cpp)

vq_add_test(drawing_image_loader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageLoaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GLTestWindow.cpp)

vq_add_test(drawing_gles_drawer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GLTestWindow.cpp
  LABELS display)

# One process per context kind: GLEW is set up once per process.
vq_add_test(drawing_offscreen_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawerChoiceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GLTestWindow.cpp)
target_compile_definitions(drawing_offscreen_context_test PRIVATE VQ_CONTEXT_OFFSCREEN)

vq_add_test(drawing_old_gl_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawerChoiceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GLTestWindow.cpp
  LABELS display)
target_compile_definitions(drawing_old_gl_context_test PRIVATE VQ_CONTEXT_GL15)

# Not a test: a timing run (see the source for how to run it).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(drawing_gles_drawer_benchmark ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerBenchmark.cpp)
  target_compile_options(drawing_gles_drawer_benchmark PRIVATE ${VQ_WARNINGS})
  target_link_libraries(drawing_gles_drawer_benchmark PRIVATE QuorrelGame benchmark::benchmark ${CMAKE_DL_LIBS})
endif()
