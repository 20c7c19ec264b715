# Plane bit stream and plane decoding: code tables, bundles, block types, change map, framing.
set(ZUVO_PLANE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_codes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_bundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_plane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_plane_video.cpp)
zuvo_library(zuvo_plane SOURCES ${ZUVO_PLANE_SRCS} LIBS zuvo_blockkernel zuvo_support)
