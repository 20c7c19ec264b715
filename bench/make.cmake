zuvo_bench(bench_make SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_bench.cpp LIBS zuvo_make zuvo_compress zuvo_plane)
