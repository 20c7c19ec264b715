# Sound codec decoder: carried by the player and olmutil.
set(ZUVO_SOUNDDEC_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_sound_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_sound_pcm.cpp)
zuvo_x86_sources(ZUVO_SOUNDDEC_SRCS FLAGS -msse2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_sound_pcm_sse2.cpp)
zuvo_library(zuvo_sounddec SOURCES ${ZUVO_SOUNDDEC_SRCS} LIBS zuvo_fft zuvo_support)
