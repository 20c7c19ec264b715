zuvo_test(blockkernel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/blockkernel_test.cpp
  LIBS zuvo_blockkernel zuvo_test_plane_writer)
zuvo_test(plane_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plane_test.cpp
  LIBS zuvo_plane zuvo_test_plane_writer)
