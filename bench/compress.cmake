zuvo_bench(bench_compress SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_bench.cpp LIBS zuvo_compress)
