# Text in windows: SDL2_ttf with the font that fontconfig matches for "sans-serif".
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
set(ZUVO_PLATFORM_TEXT_SRCS ${CMAKE_CURRENT_LIST_DIR}/text/text.cpp)
zuvo_library(zuvo_platform_text SOURCES ${ZUVO_PLATFORM_TEXT_SRCS}
  LIBS PkgConfig::SDL2_TTF PkgConfig::FONTCONFIG PkgConfig::SDL2)
