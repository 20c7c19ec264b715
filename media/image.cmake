# The image resampler and the smooth dither, filters of the generic input.
set(ZUVO_SCALER_SRCS ${CMAKE_CURRENT_LIST_DIR}/image/scaler.cpp)
zuvo_x86_sources(ZUVO_SCALER_SRCS FLAGS -msse2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/scaler_sse2.cpp)
set(ZUVO_IMAGE_SRCS ${ZUVO_SCALER_SRCS} ${CMAKE_CURRENT_LIST_DIR}/image/smooth_dither.cpp)
zuvo_library(zuvo_image SOURCES ${ZUVO_IMAGE_SRCS} LIBS zuvo_support)
