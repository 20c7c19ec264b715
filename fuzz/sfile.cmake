zuvo_fuzz(fuzz_sfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sfile.cpp LIBS zuvo_media_input)
