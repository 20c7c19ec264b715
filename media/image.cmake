# The image resampler and the smooth dither, filters of the generic input.
set(ZUVO_IMAGE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/image/scaler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/smooth_dither.cpp)
zuvo_library(zuvo_image SOURCES ${ZUVO_IMAGE_SRCS} LIBS zuvo_support)
