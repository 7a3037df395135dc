# Sparks, announcer and power bars: stepped without a window, and drawn by the
# shader renderer.
vq_add_test(game_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/objects_test.cpp LABELS unit)
