# Sound sources: the SFile record, its probes and readers, reading with rate conversion and the
# command line.  olmutil only.
set(ZUVO_SOUND_SOURCE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_wave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/list_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_vantor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_zuvo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_appended.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_avi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_quicktime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/sfile_cmdline.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_SOUND_SOURCE_SRCS})
# Part of the inputs' library (input.cmake), whose table of input formats holds their openers.
target_sources(zuvo_media_input PRIVATE ${ZUVO_SOUND_SOURCE_SRCS})
