vq_add_test(framework_tuples_random SOURCES ${CMAKE_CURRENT_LIST_DIR}/FloatTuplesTest.cpp)
vq_add_test(framework_tweener SOURCES ${CMAKE_CURRENT_LIST_DIR}/TweenerTest.cpp)
vq_add_test(framework_keyconfig SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyConfigTest.cpp)
