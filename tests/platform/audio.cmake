zuvo_test(audio_sdl_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_sdl_test.cpp
  LIBS zuvo_soundout zuvo_test_container_writer PkgConfig::SDL2)
