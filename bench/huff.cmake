zuvo_bench(bench_huff SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_huff.cpp LIBS zuvo_huff)
