# Colour conversion: tables, pixel types, the blit driver and the blitter families.
set(ZUVO_CONVERT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_pixel.cpp)
zuvo_library(zuvo_convert SOURCES ${ZUVO_CONVERT_SRCS} LIBS zuvo_support)
