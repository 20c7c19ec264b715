# The window layer of the status window and the worker dialog, with its SDL2, console and
# scripted backends.
set(ZUVO_WINDOW_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/window/windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/backend_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/backend_sdl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/sdl_text.cpp)
zuvo_library(zuvo_window SOURCES ${ZUVO_WINDOW_SRCS} LIBS zuvo_platform zuvo_platform_text PkgConfig::SDL2)
# Tests only: never part of a deliverable.
zuvo_library(zuvo_window_scripted SOURCES ${CMAKE_CURRENT_LIST_DIR}/window/backend_scripted.cpp
  LIBS zuvo_window)
