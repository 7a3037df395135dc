# Font atlases, font lookup and text layout (no window needed).
vq_add_test(font_atlas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontAtlasTests.cpp
  LIBS Freetype::Freetype)
vq_add_test(text_layout_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextLayoutTests.cpp)

# Atlas build times of the game's fonts: a measurement, not a CTest test.
find_package(benchmark REQUIRED)
add_executable(font_atlas_benchmark ${CMAKE_CURRENT_LIST_DIR}/FontAtlasBenchmark.cpp)
target_compile_options(font_atlas_benchmark PRIVATE ${VQ_WARNINGS})
target_link_libraries(font_atlas_benchmark PRIVATE QuorrelGame benchmark::benchmark)
target_compile_definitions(font_atlas_benchmark PRIVATE VQ_BINARY_DIR="${PROJECT_BINARY_DIR}")

vq_add_test(gles_drawer_text_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerTextTests.cpp
  LABELS display)
