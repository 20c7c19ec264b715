# Installation: the player, both libraries with versioned sonames, their public headers as
# self-contained C headers in one folder (include/zuvo), and a pkg-config file per library.
include(GNUInstallDirs)

set(ZUVO_VERSION 1.0.0)
set(ZUVO_SOVERSION 1)

# The headers that declare each library's exports.  An installed header includes the other
# installed headers by their bare names, so every project header that a public header includes
# is listed here too.
set(ZUVO_PUBLIC_HEADERS
  ${CMAKE_SOURCE_DIR}/platform/export.h
  ${CMAKE_SOURCE_DIR}/decoder/olm_timer.h
  ${CMAKE_SOURCE_DIR}/decoder/olm_alloc.h
  ${CMAKE_SOURCE_DIR}/util/olm_text.h
  ${CMAKE_SOURCE_DIR}/util/olmfile.h
  ${CMAKE_SOURCE_DIR}/platform/window/olm_window.h
  ${CMAKE_SOURCE_DIR}/util/olm_status.h
  ${CMAKE_SOURCE_DIR}/util/olm_dialog.h
  ${CMAKE_SOURCE_DIR}/display/zuvo_pixel.h
  ${CMAKE_SOURCE_DIR}/display/olm_yuv.h
  ${CMAKE_SOURCE_DIR}/media/huff/huff.h
  ${CMAKE_SOURCE_DIR}/media/readers/flic.h
  ${CMAKE_SOURCE_DIR}/media/output/oflic.h
  ${CMAKE_SOURCE_DIR}/platform/dib.h
  ${CMAKE_SOURCE_DIR}/platform/wintypes.h
  ${CMAKE_SOURCE_DIR}/platform/imagekit/imagekit.h
  ${CMAKE_SOURCE_DIR}/media/olm_message.h
  ${CMAKE_SOURCE_DIR}/media/output/ogfile.h
  ${CMAKE_SOURCE_DIR}/media/input/gfile.h
  ${CMAKE_SOURCE_DIR}/media/sound/sfile.h
  ${CMAKE_SOURCE_DIR}/compressor/zuvomake.h)

foreach(lib olmutil zuvomake)
  set_target_properties(${lib} PROPERTIES VERSION ${ZUVO_VERSION} SOVERSION ${ZUVO_SOVERSION})
endforeach()

install(TARGETS olmutil zuvomake
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET zuvoplay)
  install(TARGETS zuvoplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The example of how a program makes a movie, as source to read and build.
install(FILES ${CMAKE_SOURCE_DIR}/examples/make_movie.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(ZUVO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zuvo)
# Headers and pkg-config files are written at install time, so that they carry the prefix
# given to `cmake --install --prefix`.
install(CODE "
  set(ZUVO_HEADERS \"${ZUVO_PUBLIC_HEADERS}\")
  set(ZUVO_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(ZUVO_VERSION ${ZUVO_VERSION})
  set(ZUVO_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(ZUVO_INCLUDEDIR ${ZUVO_INSTALL_INCLUDEDIR})
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_files.cmake\")")
