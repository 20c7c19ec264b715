# The Zuvo container: the movie handle, opening and closing, the default reader and the frame
# fetch.
set(ZUVO_CONTAINER_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_video_hooks.cpp)
zuvo_library(zuvo_container SOURCES ${ZUVO_CONTAINER_SRCS} LIBS zuvo_convert zuvo_support zuvo_platform)
