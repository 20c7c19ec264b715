# The generic input: the GFile record, probing and opening, lists and sequences, appended
# movies, and the command line.  Each reader is reached through its seam in gfile_internal.h.
set(ZUVO_MEDIA_INPUT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_tail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_close.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_cmdline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_zuvo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_vantor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_flic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_rawb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_avi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_still.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_appended.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_quicktime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_rla.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_list_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_direct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/gfile_colour_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/palette_reduce.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/palette_match.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_MEDIA_INPUT_SRCS})
# The offset of a movie appended to a player program, for the generic input and the sound
# sources.
set(ZUVO_PROGRAM_FILE_SRCS ${CMAKE_CURRENT_LIST_DIR}/input/program_file.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_PROGRAM_FILE_SRCS})
zuvo_library(zuvo_program_file SOURCES ${ZUVO_PROGRAM_FILE_SRCS} LIBS zuvo_platform)
# The looks at the files that one open's probes try, and the table of input formats that the
# generic input and the sound sources probe.  The sound sources join this library
# (sound.cmake): both families walk the one table.
list(APPEND ZUVO_MEDIA_INPUT_SRCS ${CMAKE_CURRENT_LIST_DIR}/input/file_peek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/input_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/appended_movie.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${CMAKE_CURRENT_LIST_DIR}/input/file_peek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/input_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/appended_movie.cpp)
zuvo_library(zuvo_media_input SOURCES ${ZUVO_MEDIA_INPUT_SRCS}
  LIBS zuvo_program_file zuvo_media_message zuvo_media_zuvo zuvo_container zuvo_quicktime zuvo_rla zuvo_vantor zuvo_flic zuvo_image zuvo_avi zuvo_imagekit zuvo_text zuvo_olmfile zuvo_support zuvo_platform)
