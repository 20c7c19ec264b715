zuvo_fuzz(fuzz_zuvo_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_zuvo_input.cpp LIBS zuvo_media_zuvo)
