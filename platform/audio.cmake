# The PCM device layer (SDL2 audio, a fake device for tests) and the waveOut-like and
# DirectSound-like buffers over it.
set(ZUVO_AUDIO_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/audio/pcm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/pcm_sdl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/waveout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/dsound.cpp)
zuvo_library(zuvo_audio SOURCES ${ZUVO_AUDIO_SRCS} LIBS PkgConfig::SDL2 ${CMAKE_DL_LIBS})
