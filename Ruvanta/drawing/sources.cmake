list(APPEND RUVANTA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DrawerCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawingArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontAtlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FreetypeFontAtlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLESDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerDrawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerImages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLESDrawerText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLImmediateDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLImmediateDrawerDrawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLImmediateDrawerResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MatrixStack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayout.cpp
)
