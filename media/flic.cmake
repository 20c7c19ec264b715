# FLIC files: the reader of FLI and FLC animations and the FLC writer.
set(ZUVO_FLIC_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/readers/flic_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readers/flic_chunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/oflic_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/oflic_encode.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_FLIC_SRCS})
zuvo_library(zuvo_flic SOURCES ${ZUVO_FLIC_SRCS} LIBS zuvo_text)
