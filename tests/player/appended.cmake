if(TARGET zuvoplay)
  zuvo_test(player_appended_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/appended_test.cpp
    LIBS zuvo_test_container_writer zuvo_test_plane_writer zuvo_test_program_files zuvo_test_sound_fixture)
  target_compile_definitions(player_appended_test PRIVATE ZUVOPLAY_PATH="$<TARGET_FILE:zuvoplay>")
  add_dependencies(player_appended_test zuvoplay)
endif()
