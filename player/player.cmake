# The player's start-up, switches and playback loop.
set(ZUVO_PLAYER_LOGIC_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/player_switches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_saver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_cmdline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_cmdline_data.c)
zuvo_library(zuvo_player SOURCES ${ZUVO_PLAYER_LOGIC_SRCS} LIBS zuvo_text)

# The playback loop over the decoder and the display buffer.
set(ZUVO_PLAYER_LOOP_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/player_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_logo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_summary.cpp)
zuvo_library(zuvo_playerloop SOURCES ${ZUVO_PLAYER_LOOP_SRCS}
  LIBS zuvo_player zuvo_playback zuvo_soundout zuvo_container zuvo_displaybuf zuvo_platform)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/player_logo.cpp PROPERTIES
  COMPILE_DEFINITIONS ZUVO_LOGO_PATH="${CMAKE_CURRENT_LIST_DIR}/movies/logo.zuv"
  OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/movies/logo.zuv
  # Compiled to machine code at once: the movie's labels are local to this file's assembly,
  # which a link-time partition that inlines PlayerLogoMovie elsewhere would not see.
  COMPILE_OPTIONS -fno-lto)

# The player's host on SDL2 (events, window, boxes, text) and the program.  On X11 it names the
# window that owns the player's (/#) through Xlib.
pkg_check_modules(X11 IMPORTED_TARGET x11)
zuvo_library(zuvo_playerhost SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_sdl.cpp
  LIBS zuvo_playerloop zuvo_platform_text PkgConfig::SDL2)
if(X11_FOUND)
  target_link_libraries(zuvo_playerhost PUBLIC PkgConfig::X11)
  target_compile_definitions(zuvo_playerhost PRIVATE ZUVO_PLAYER_X11=1)
endif()
set(ZUVO_PLAYER_SRCS ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set(ZUVO_PLAYER_LIBS zuvo_playerhost)
