find_program(ZUVO_XVFB_RUN xvfb-run)
find_program(ZUVO_IMPORT import)
if(TARGET zuvoplay AND ZUVO_XVFB_RUN AND ZUVO_IMPORT)
  add_test(NAME player_screenshot_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.sh $<TARGET_FILE:zuvoplay> ${CMAKE_SOURCE_DIR}/player/movies/logo.zuv)
  set_tests_properties(player_screenshot_test PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
endif()
