# Output files: FLC, AVI and numbered stills written from the caller's frames.
set(ZUVO_OGFILE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/output/ogfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/ogfile_still.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/ogfile_avi.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_OGFILE_SRCS})
zuvo_library(zuvo_ogfile SOURCES ${ZUVO_OGFILE_SRCS} LIBS zuvo_flic zuvo_avi zuvo_imagekit zuvo_text)
