zuvo_fuzz(fuzz_quicktime SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_quicktime.cpp LIBS zuvo_quicktime)
