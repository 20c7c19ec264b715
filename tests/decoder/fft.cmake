zuvo_test(fft_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fft_test.cpp LIBS zuvo_fft)
