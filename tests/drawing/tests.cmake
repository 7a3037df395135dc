# Font atlases, font lookup and text layout (no window needed).
vq_add_test(font_atlas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontAtlasTests.cpp
  LIBS Freetype::Freetype)
vq_add_test(text_layout_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextLayoutTests.cpp)
