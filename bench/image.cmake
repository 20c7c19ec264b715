# The image resampler and the smooth dither at the sizes the generic input meets.
zuvo_bench(bench_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp LIBS zuvo_image)
