zuvo_fuzz(fuzz_flic SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_flic.cpp LIBS zuvo_flic)
