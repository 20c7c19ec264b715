# Sound encoder: carried by zuvomake and olmutil.
set(ZUVO_SOUNDENC_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_soundenc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_soundenc_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_soundenc_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_soundenc_tables.cpp)
zuvo_library(zuvo_soundenc SOURCES ${ZUVO_SOUNDENC_SRCS} LIBS zuvo_fft zuvo_support)
