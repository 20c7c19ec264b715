zuvo_bench(bench_avi SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_bench.cpp LIBS zuvo_avi JPEG::JPEG)
