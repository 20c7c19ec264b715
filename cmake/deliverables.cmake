# The deliverables.  Each shared library compiles the source lists it carries itself, with its
# own ZUVO_BUILD_* definition: that gives it its own copy of every process-wide state and makes
# ZUVO_EXPORT (platform/export.h) mark exactly the functions that this library exports.

set(ZUVO_OLMUTIL_SRCS
  ${ZUVO_PLATFORM_SRCS}
  ${ZUVO_IMAGEKIT_SRCS}
  ${ZUVO_IMAGE_SRCS}
  ${ZUVO_SUPPORT_SRCS}
  ${ZUVO_OLMFILE_SRCS}
  ${ZUVO_TEXT_SRCS}
  ${ZUVO_PLATFORM_TEXT_SRCS}
  ${ZUVO_WINDOW_SRCS}
  ${ZUVO_STATUS_SRCS}
  ${ZUVO_FFT_SRCS}
  ${ZUVO_SOUNDDEC_SRCS}
  ${ZUVO_SOUNDENC_SRCS}
  ${ZUVO_CONTAINER_SRCS}
  ${ZUVO_BLOCKKERNEL_SRCS}
  ${ZUVO_PLANE_SRCS}
  ${ZUVO_PLAYBACK_SRCS}
  ${ZUVO_CONVERT_SRCS}
  ${ZUVO_VANTOR_SRCS}
  ${ZUVO_AVI_SRCS}
  ${ZUVO_QUICKTIME_SRCS}
  ${ZUVO_MEDIA_SRCS})

set(ZUVO_ZUVOMAKE_SRCS
  ${ZUVO_PLATFORM_SRCS}
  ${ZUVO_SUPPORT_SRCS}
  ${ZUVO_OLMFILE_SRCS}
  ${ZUVO_GCD_SRCS}
  ${ZUVO_FFT_SRCS}
  ${ZUVO_SOUNDENC_SRCS}
  ${ZUVO_BLOCKKERNEL_SRCS}
  ${ZUVO_COMPRESSOR_SRCS})

# No test runs the shared libraries' code (only their export lists are checked, in the plain
# tree), so the sanitizer trees define them without building them by default.
function(zuvo_shared_library name define)
  set(srcs ${ARGN})
  list(REMOVE_DUPLICATES srcs)
  zuvo_existing_sources(srcs ${srcs})
  if(ZUVO_SANITIZE OR ZUVO_TSAN)
    add_library(${name} SHARED EXCLUDE_FROM_ALL ${srcs})
  else()
    add_library(${name} SHARED ${srcs})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${define}=1)
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/hide_cxx.map
    -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ${ZUVO_DELIVERABLE_LIBS} Threads::Threads)
endfunction()

set(ZUVO_DELIVERABLE_LIBS ZLIB::ZLIB JPEG::JPEG PNG::PNG TIFF::TIFF GIF::GIF PkgConfig::LCMS2
  PkgConfig::SDL2 PkgConfig::SDL2_TTF PkgConfig::FONTCONFIG)
zuvo_shared_library(olmutil ZUVO_BUILD_OLMUTIL ${ZUVO_OLMUTIL_SRCS})
set(ZUVO_DELIVERABLE_LIBS)
zuvo_shared_library(zuvomake ZUVO_BUILD_ZUVOMAKE ${ZUVO_ZUVOMAKE_SRCS})

# The player is a program: it links the same static libraries that the tests use.
if(ZUVO_PLAYER_SRCS)
  add_executable(zuvoplay ${ZUVO_PLAYER_SRCS})
  target_include_directories(zuvoplay PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(zuvoplay PRIVATE ${ZUVO_PLAYER_LIBS} PkgConfig::SDL2 Threads::Threads)
endif()
