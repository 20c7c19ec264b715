# Memory, timer and processor support: carried by every deliverable.
set(ZUVO_SUPPORT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_alloc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_mmx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_timer.cpp)
zuvo_library(zuvo_support SOURCES ${ZUVO_SUPPORT_SRCS} LIBS zuvo_platform)
