zuvo_test(player_reports_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_test.cpp LIBS zuvo_playerloop)
