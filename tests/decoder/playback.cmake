zuvo_test(playback_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_test.cpp
  LIBS zuvo_playback zuvo_test_container_writer zuvo_test_plane_writer)
zuvo_test(playback_sdl_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_sdl_test.cpp
  LIBS zuvo_playback zuvo_displaybuf zuvo_test_container_writer zuvo_test_plane_writer)
