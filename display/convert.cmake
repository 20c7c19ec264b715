# Colour conversion: tables, pixel types, the blit driver and the blitter families.
set(ZUVO_CONVERT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_pixel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_yv12.cpp)
set(zuvo_blit_families 32 32r 32a 32ra 24 24r 16 4444 5551 yuy2 uyvy)
set(zuvo_blit_sse2)
set(zuvo_blit_avx2)
foreach(family IN LISTS zuvo_blit_families)
  list(APPEND ZUVO_CONVERT_SRCS ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_${family}.cpp)
  list(APPEND zuvo_blit_sse2 ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_${family}_sse2.cpp)
  list(APPEND zuvo_blit_avx2 ${CMAKE_CURRENT_LIST_DIR}/yuv_blit_${family}_avx2.cpp)
endforeach()
zuvo_x86_sources(ZUVO_CONVERT_SRCS FLAGS -msse2 SOURCES ${zuvo_blit_sse2})
zuvo_x86_sources(ZUVO_CONVERT_SRCS FLAGS -mavx2 SOURCES ${zuvo_blit_avx2})
zuvo_library(zuvo_convert SOURCES ${ZUVO_CONVERT_SRCS} LIBS zuvo_support)
# The thread's cursor and slots through a plain pointer (thread pointer plus offset) rather than
# %fs-relative operands: the loops' loads of the cursor are then served from the driver's stores
# at once (5-10 % on short runs).
if(ZUVO_SIMD_X86)
  target_compile_options(zuvo_convert PRIVATE -mno-tls-direct-seg-refs)
endif()
