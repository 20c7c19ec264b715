# Scaled 16x16 candidates: their lists, their place in the allocation and merge, and planes
# with scaled blocks read back with the plane decoder.
zuvo_test(scaled_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaled_test.cpp LIBS zuvo_compress zuvo_plane)
