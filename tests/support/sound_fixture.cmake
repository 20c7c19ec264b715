# Coded sound tracks for container fixtures (tests only, never shipped).
zuvo_library(zuvo_test_sound_fixture SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_sound_fixture.cpp
  LIBS zuvo_soundenc zuvo_sounddec zuvo_test_container_writer)
