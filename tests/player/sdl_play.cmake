zuvo_test(player_sdl_play_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_play_test.cpp
  LIBS zuvo_playerloop zuvo_make zuvo_compress zuvo_plane)
