zuvo_bench(bench_flic SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_bench.cpp LIBS zuvo_flic)
