# Zuvo movies as conversion input: whole-frame conversion, key frames and seeking, sound
# extraction.  olmutil only; other media fragments append to ZUVO_MEDIA_SRCS too.
set(ZUVO_MEDIA_ZUVO_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo/zuvo_frame_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo/zuvo_seek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo/zuvo_extract.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_MEDIA_ZUVO_SRCS})
zuvo_library(zuvo_media_zuvo SOURCES ${ZUVO_MEDIA_ZUVO_SRCS} LIBS zuvo_playback zuvo_sounddec)
