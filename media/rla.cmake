# RLA and RPF stills for the generic input.  olmutil only.
set(ZUVO_MEDIA_RLA_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/readers/rla.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_MEDIA_RLA_SRCS})
zuvo_library(zuvo_rla SOURCES ${ZUVO_MEDIA_RLA_SRCS} LIBS zuvo_olmfile zuvo_support)
