# The generic input: opening and probing, lists and sequences, every reader kind, appended
# movies and the command line.
zuvo_test(gfile_open_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_open_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gfile_c_header.c
  LIBS zuvo_media_input zuvo_test_rawb_writer)
zuvo_test(gfile_cmdline_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_cmdline_test.cpp
  LIBS zuvo_media_input)
zuvo_test(gfile_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_list_test.cpp
  LIBS zuvo_media_input zuvo_test_rawb_writer)
