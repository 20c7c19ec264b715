# Colour conversion: tables, pixel types, the blit driver and the blitter families.
set(ZUVO_CONVERT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_pixel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_driver.cpp)
foreach(family 32 32r 32a 32ra 24 24r 16 4444 5551 yuy2 uyvy)
  list(APPEND ZUVO_CONVERT_SRCS
    ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_${family}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_${family}_sse2.cpp)
endforeach()
list(APPEND ZUVO_CONVERT_SRCS ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_yv12.cpp)
zuvo_library(zuvo_convert SOURCES ${ZUVO_CONVERT_SRCS} LIBS zuvo_support)
