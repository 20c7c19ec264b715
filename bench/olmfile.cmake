zuvo_bench(bench_olmfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/olmfile_bench.cpp LIBS zuvo_olmfile)
