# The compressor's exports and file writer, the frame input with its rate control, and the
# sound-track rewriting.
# compressor/compress.cmake adds the frame compression to ZUVO_COMPRESSOR_SRCS too: both
# fragments append.
set(ZUVO_MAKE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_make.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_make_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_mix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_tempfile.cpp)
zuvo_x86_sources(ZUVO_MAKE_SRCS FLAGS -mavx2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_convert_avx2.cpp)
list(APPEND ZUVO_COMPRESSOR_SRCS ${ZUVO_MAKE_SRCS})
# The frame compression (zuvo_compress) is linked by the users of zuvo_make, so that the
# writer's tests can put a stand-in in its place.
zuvo_library(zuvo_make SOURCES ${ZUVO_MAKE_SRCS}
  LIBS zuvo_workers zuvo_count zuvo_soundenc zuvo_olmfile zuvo_text zuvo_support zuvo_platform)
