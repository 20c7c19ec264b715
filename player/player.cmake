# The player's start-up, switches and playback loop.
set(ZUVO_PLAYER_LOGIC_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/player_switches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_saver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_cmdline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_cmdline_data.c)
zuvo_library(zuvo_player SOURCES ${ZUVO_PLAYER_LOGIC_SRCS} LIBS zuvo_text)
