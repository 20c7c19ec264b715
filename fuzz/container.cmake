zuvo_fuzz(fuzz_container SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_container.cpp LIBS zuvo_container zuvo_plane)
