# The Vantor reader: format, trees, frame decoding, DPCM sound and the library calls.  Carried by
# olmutil; not exported.
set(ZUVO_VANTOR_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/vant_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_trees.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_dest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_dpcm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vant_sound.cpp)
zuvo_library(zuvo_vantor SOURCES ${ZUVO_VANTOR_SRCS} LIBS zuvo_sounddec zuvo_support zuvo_platform)
