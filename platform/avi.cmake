# AVI files: our own RIFF reader, frame getter and writer, with Motion JPEG through the
# still-image kit's JPEG calls.
set(ZUVO_AVI_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_dib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_write_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_write_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi/avi_compress.cpp)
zuvo_library(zuvo_avi SOURCES ${ZUVO_AVI_SRCS} LIBS zuvo_platform zuvo_imagekit)
