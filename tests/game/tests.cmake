# Tests of the game's own code and data.
include(${CMAKE_CURRENT_LIST_DIR}/frame.cmake)

vq_add_test(sound_assets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_assets_test.cpp
  LABELS unit
  LIBS PkgConfig::VORBISFILE)
# Reads the sounds the build places beside the executable.
add_dependencies(sound_assets_test vq_assets)

include(${CMAKE_CURRENT_LIST_DIR}/art.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/loading.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/options.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sounder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/objects.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/actors.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/menus.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/match.cmake)
