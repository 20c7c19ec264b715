# GFileGet pass-through, cubic shrink and 8-bit output, and palette reduction.
zuvo_bench(bench_gfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/rawb_writer.cpp LIBS zuvo_media_input)
# GFileOpen of small inputs of every kind continued to sizes from 1 MB to 1 GB.
zuvo_bench(bench_gfile_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_open_bench.cpp LIBS zuvo_media_input)
