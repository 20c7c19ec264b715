# Playback: decoding a frame, timing and frame skipping, conversion of the picture, changed
# rectangles and statistics.
set(ZUVO_PLAYBACK_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_playback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_playback_sinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_playback_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_convert_rect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_changed_rects.cpp)
zuvo_library(zuvo_playback SOURCES ${ZUVO_PLAYBACK_SRCS}
  LIBS zuvo_container zuvo_plane zuvo_convert zuvo_support)
