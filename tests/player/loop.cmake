zuvo_test(player_loop_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/loop_test.cpp
  LIBS zuvo_playerloop zuvo_displayfake zuvo_test_container_writer zuvo_test_plane_writer
    zuvo_test_sound_fixture)
