zuvo_test(blockkernel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/blockkernel_test.cpp
  LIBS zuvo_blockkernel zuvo_test_plane_writer)
