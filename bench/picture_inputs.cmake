# Picture inputs (JPEG and PNG sequences, a Motion JPEG AVI) through GFileGet beside their
# libraries' own decode of the same files.
zuvo_bench(bench_picture_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_inputs_bench.cpp
  LIBS zuvo_media_input zuvo_avi JPEG::JPEG PNG::PNG)
