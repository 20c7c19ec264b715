# The sound outputs (waveOut-style blocks and a DirectSound-style looping buffer) over the
# PCM device layer.  Linked into the player only.
set(ZUVO_SOUNDOUT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_soundout_waveout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_soundout_dsound.cpp)
zuvo_library(zuvo_soundout SOURCES ${ZUVO_SOUNDOUT_SRCS} LIBS zuvo_container zuvo_audio)
