zuvo_test(compress_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels_test.cpp ${CMAKE_CURRENT_LIST_DIR}/runcode_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workers_test.cpp LIBS zuvo_compress zuvo_plane)
