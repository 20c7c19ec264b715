zuvo_bench(bench_plane SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plane.cpp LIBS zuvo_plane zuvo_test_plane_writer)
