zuvo_fuzz(fuzz_rla SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rla.cpp LIBS zuvo_rla)
