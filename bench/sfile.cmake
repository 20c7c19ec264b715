zuvo_bench(bench_sfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sfile.cpp LIBS zuvo_media_input)
