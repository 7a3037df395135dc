list(APPEND RUVANTA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FloatTuples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadingScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RandomGenerator.cpp
)
