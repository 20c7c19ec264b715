# Real FFT and DCT: carried by every deliverable that holds the sound codec.
set(ZUVO_FFT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_fft.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_fft_sse2.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/zuvo_fft_sse2.cpp PROPERTIES COMPILE_OPTIONS -msse2)
zuvo_library(zuvo_fft SOURCES ${ZUVO_FFT_SRCS} LIBS zuvo_support)
