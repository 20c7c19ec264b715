# Conversion speed beside libyuv (a peer for comparison only) and memcpy.
find_library(ZUVO_LIBYUV yuv)
if(ZUVO_LIBYUV)
  zuvo_bench(bench_convert SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cpp LIBS zuvo_convert ${ZUVO_LIBYUV})
endif()
