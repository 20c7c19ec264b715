zuvo_fuzz(fuzz_mix SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mix.cpp LIBS zuvo_make zuvo_compress)
