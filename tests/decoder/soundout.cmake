zuvo_test(soundout_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundout_test.cpp
  LIBS zuvo_soundout zuvo_soundenc zuvo_test_container_writer)
zuvo_test(sound_soak_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_soak_test.cpp
  LIBS zuvo_soundout zuvo_soundenc zuvo_test_container_writer)
zuvo_test(sound_playback_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_playback_test.cpp
  LIBS zuvo_playback zuvo_soundout zuvo_test_sound_fixture zuvo_test_plane_writer)
