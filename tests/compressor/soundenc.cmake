zuvo_test(soundenc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundenc_test.cpp LIBS zuvo_soundenc zuvo_sounddec)
