vq_add_test(drawing_matrix_stack_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatrixStackTest.cpp)

vq_add_test(drawing_image_loader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageLoaderTest.cpp LIBS vq_gl_test_window)

vq_add_test(drawing_gles_drawer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerTest.cpp LIBS vq_gl_test_window
  LABELS display)

# What both renderers draw alike: every case runs on each of them.
vq_add_test(drawing_renderer_pixels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RendererPixelTests.cpp LIBS vq_gl_test_window
  LABELS display)

# One process per context kind: GLEW is set up once per process.
vq_add_test(drawing_offscreen_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawerChoiceTest.cpp LIBS vq_gl_test_window)
target_compile_definitions(drawing_offscreen_context_test PRIVATE VQ_CONTEXT_OFFSCREEN)

vq_add_test(drawing_old_gl_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawerChoiceTest.cpp LIBS vq_gl_test_window
  LABELS display)
target_compile_definitions(drawing_old_gl_context_test PRIVATE VQ_CONTEXT_GL15)

# Not a test: a timing run (see the source for how to run it).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(drawing_gles_drawer_benchmark ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerBenchmark.cpp)
  vq_benchmark(drawing_gles_drawer_benchmark)
  target_compile_options(drawing_gles_drawer_benchmark PRIVATE ${VQ_WARNINGS})
  target_link_libraries(drawing_gles_drawer_benchmark PRIVATE QuorrelGame benchmark::benchmark ${CMAKE_DL_LIBS})
endif()

# Font atlases, font lookup and text layout on the game's faces (no window).
vq_add_test(drawing_font_atlas_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontAtlasTests.cpp
  LIBS vq_gl_test_window Freetype::Freetype)

vq_add_test(drawing_text_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextLayoutTests.cpp)

# Fonts and text as both renderers draw them: every case runs on each.
vq_add_test(drawing_renderer_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RendererTextTests.cpp LIBS vq_gl_test_window
  LABELS display)

# Fonts and text drawn by the shader renderer.
vq_add_test(drawing_gles_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerTextTests.cpp LIBS vq_gl_test_window
  LABELS display)

# Not a test: atlas build times of the game's fonts (run it from the build).
if(benchmark_FOUND)
  add_executable(drawing_font_atlas_benchmark ${CMAKE_CURRENT_LIST_DIR}/FontAtlasBenchmark.cpp)
  vq_benchmark(drawing_font_atlas_benchmark)
  target_compile_options(drawing_font_atlas_benchmark PRIVATE ${VQ_WARNINGS})
  target_link_libraries(drawing_font_atlas_benchmark PRIVATE QuorrelGame benchmark::benchmark)
  target_compile_definitions(drawing_font_atlas_benchmark PRIVATE VQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
endif()

# The fixed-function renderer: drawing, and fonts and text.
vq_add_test(drawing_immediate_drawer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/immediate_drawer_test.cpp LIBS vq_gl_test_window
  LABELS display)

vq_add_test(drawing_immediate_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/immediate_text_test.cpp LIBS vq_gl_test_window
  LABELS display)

# The shader renderer's cheaper fills against its built-in program.
vq_add_test(drawing_gles_fill_path_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerFillPathTest.cpp LIBS vq_gl_test_window
  LABELS display)
