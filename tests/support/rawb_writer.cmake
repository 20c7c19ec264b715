# Test-only writer of RAWB raw frame files.
zuvo_library(zuvo_test_rawb_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/rawb_writer.cpp)
