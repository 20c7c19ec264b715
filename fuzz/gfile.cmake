zuvo_fuzz(fuzz_gfile_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_gfile_open.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/rawb_writer.cpp LIBS zuvo_media_input)
