# Stand-ins for the platform services: clocks, files, process facts, profile, command text.
set(ZUVO_PLATFORM_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/clock/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/block_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdline/cmdline.cpp)
zuvo_library(zuvo_platform SOURCES ${ZUVO_PLATFORM_SRCS})
