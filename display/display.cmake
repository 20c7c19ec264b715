# The display buffer over its backends; the fake backend serves the unit tests of every module.
set(ZUVO_DISPLAY_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/display_modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_sdl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_window.cpp)
zuvo_library(zuvo_displaybuf SOURCES ${ZUVO_DISPLAY_SRCS} LIBS zuvo_convert zuvo_support PkgConfig::SDL2)
zuvo_library(zuvo_displayfake SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_fake.cpp LIBS zuvo_displaybuf)
