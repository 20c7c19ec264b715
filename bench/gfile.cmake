# GFileGet pass-through, cubic shrink and 8-bit output, and palette reduction.
zuvo_bench(bench_gfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/rawb_writer.cpp LIBS zuvo_media_input)
