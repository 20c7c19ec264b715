# The generic input: opening and probing, lists and sequences, every reader kind, appended
# movies and the command line.
zuvo_test(gfile_open_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_open_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gfile_c_header.c
  LIBS zuvo_media_input zuvo_test_rawb_writer)
zuvo_test(gfile_cmdline_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_cmdline_test.cpp
  LIBS zuvo_media_input)
zuvo_test(gfile_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_list_test.cpp
  LIBS zuvo_media_input zuvo_test_rawb_writer)
if(TARGET zuvoplay)
  zuvo_test(gfile_readers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_readers_test.cpp
    LIBS zuvo_media_input zuvo_test_movie_maker zuvo_test_program_files zuvo_test_vant_writer)
  target_compile_definitions(gfile_readers_test PRIVATE ZUVOPLAY_PATH="$<TARGET_FILE:zuvoplay>")
  add_dependencies(gfile_readers_test zuvoplay)
endif()
zuvo_test(gfile_filters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_filters_test.cpp LIBS zuvo_media_input)
zuvo_test(gfile_get_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_get_test.cpp
  LIBS zuvo_media_input zuvo_test_rawb_writer)
zuvo_test(gfile_picture_frames_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_picture_frames_test.cpp
  LIBS zuvo_media_input zuvo_avi zuvo_imagekit)
zuvo_test(gfile_palette_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_palette_test.cpp
  LIBS zuvo_media_input zuvo_test_rawb_writer)
# The matchings of new colours to palette slots against the plain reference, ties included.
zuvo_test(palette_match_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/palette_match_test.cpp LIBS zuvo_media_input)
zuvo_test(gfile_quicktime_rla_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_quicktime_rla_test.cpp
  LIBS zuvo_media_input)
# The looks at files that the probes of the generic input and the sound sources share, against
# the probes without them over the fuzz target's seeds and damaged copies of them.
zuvo_test(file_peek_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_peek_test.cpp
  LIBS zuvo_media_input zuvo_test_rawb_writer)
target_compile_definitions(file_peek_test
  PRIVATE ZUVO_GFILE_SEEDS="${CMAKE_SOURCE_DIR}/fuzz/seeds/fuzz_gfile_open")
# FIFOs, folders and pipes given to every open of an input by name, under a watchdog.
zuvo_test(not_regular_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/not_regular_files_test.cpp
  LIBS zuvo_media_input zuvo_csfile)
# Opens of inputs followed by a large sparse tail read no more than those of the inputs alone.
zuvo_test(gfile_large_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_large_test.cpp LIBS zuvo_media_input)
