zuvo_fuzz(fuzz_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound.cpp LIBS zuvo_sounddec)
