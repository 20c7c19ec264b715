zuvo_fuzz(fuzz_avi SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_avi.cpp LIBS zuvo_avi)
