# The buffered file with its bit reader and writer, and the log appender.
set(ZUVO_OLMFILE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/olmfile.cpp)
zuvo_library(zuvo_olmfile SOURCES ${ZUVO_OLMFILE_SRCS} LIBS zuvo_support zuvo_platform)
