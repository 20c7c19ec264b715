zuvo_test(simd_kernels_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels_test.cpp
  LIBS zuvo_blockkernel zuvo_compress zuvo_make zuvo_sounddec zuvo_fft zuvo_convert zuvo_imagekit)
