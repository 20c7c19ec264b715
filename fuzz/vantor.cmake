zuvo_fuzz(fuzz_vantor SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_vantor.cpp LIBS zuvo_vantor)
