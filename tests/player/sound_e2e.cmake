if(TARGET zuvoplay)
  zuvo_test(player_sound_e2e_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_e2e_test.cpp
    LIBS zuvo_make zuvo_compress zuvo_plane zuvo_container zuvo_sounddec)
  target_compile_definitions(player_sound_e2e_test PRIVATE ZUVOPLAY_PATH="$<TARGET_FILE:zuvoplay>")
  add_dependencies(player_sound_e2e_test zuvoplay)
endif()
