# Sound sources: WAVE and raw files, lists, movies, rate conversion.
zuvo_test(sfile_wave_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_wave_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfile_c_header.c
  LIBS zuvo_media_input)
zuvo_test(sfile_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_list_test.cpp
  LIBS zuvo_media_input)
zuvo_test(sfile_movie_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_movie_test.cpp
  LIBS zuvo_media_input zuvo_test_vant_writer zuvo_test_movie_maker zuvo_test_program_files)
zuvo_test(sfile_quicktime_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_quicktime_test.cpp
  LIBS zuvo_media_input)
zuvo_test(list_line_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_line_test.cpp
  LIBS zuvo_media_input)
