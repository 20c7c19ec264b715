# Real FFT and DCT: carried by every deliverable that holds the sound codec.
set(ZUVO_FFT_SRCS ${CMAKE_CURRENT_LIST_DIR}/zuvo_fft.cpp)
zuvo_x86_sources(ZUVO_FFT_SRCS FLAGS -msse2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_fft_sse2.cpp)
zuvo_x86_sources(ZUVO_FFT_SRCS FLAGS -mavx2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_fft_avx2.cpp)
zuvo_library(zuvo_fft SOURCES ${ZUVO_FFT_SRCS} LIBS zuvo_support)
