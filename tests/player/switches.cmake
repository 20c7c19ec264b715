zuvo_test(player_switches_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/switches_test.cpp LIBS zuvo_player)
