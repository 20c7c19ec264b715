# The arithmetic kernels (transforms, sample conversion) hold no branches on the input's
# contents: their comparisons are not traced, so that the fuzz targets spend their time on the
# parsers around them.
set_property(SOURCE ${ZUVO_FFT_SRCS} ${CMAKE_SOURCE_DIR}/decoder/zuvo_sound_pcm.cpp
  ${CMAKE_SOURCE_DIR}/decoder/zuvo_sound_pcm_sse2.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
