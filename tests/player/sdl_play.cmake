zuvo_test(player_sdl_play_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_play_test.cpp
  LIBS zuvo_playerhost zuvo_make zuvo_compress zuvo_plane)
