zuvo_fuzz(fuzz_plane SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_plane.cpp LIBS zuvo_plane)
