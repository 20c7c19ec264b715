# QuickTime movies: our own atom reader, the frames of a visual track and the PCM of a sound
# track, for the conversion layer.
set(ZUVO_QUICKTIME_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_atoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_video.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_pcm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qtfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qtsfile.cpp)
zuvo_library(zuvo_quicktime SOURCES ${ZUVO_QUICKTIME_SRCS} LIBS zuvo_support zuvo_platform zuvo_imagekit ZLIB::ZLIB)
