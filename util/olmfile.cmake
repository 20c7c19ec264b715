# The buffered file with its bit reader and writer, the log appender, and output files written
# under a held temporary name.
set(ZUVO_OLMFILE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/olmfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olmfile_temp.cpp)
zuvo_library(zuvo_olmfile SOURCES ${ZUVO_OLMFILE_SRCS} LIBS zuvo_support zuvo_platform)
