# The player beside other programs' windows on a virtual X server: the screen-saver preview in
# a given window, the owner window of /#, and the new-version question on the screen.
find_program(ZUVO_XVFB_RUN xvfb-run)
find_program(ZUVO_IMPORT import)
find_program(ZUVO_XDOTOOL xdotool)
find_program(ZUVO_XWININFO xwininfo)
find_program(ZUVO_XPROP xprop)
if(TARGET zuvoplay AND ZUVO_XVFB_RUN AND ZUVO_IMPORT AND ZUVO_XDOTOOL AND ZUVO_XWININFO AND ZUVO_XPROP)
  add_executable(host_window_main ${CMAKE_CURRENT_LIST_DIR}/host_window_main.cpp)
  target_link_libraries(host_window_main PRIVATE PkgConfig::SDL2)
  add_test(NAME player_host_windows_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/host_windows_test.sh $<TARGET_FILE:zuvoplay>
            ${CMAKE_SOURCE_DIR}/player/movies/logo.zuv $<TARGET_FILE:host_window_main>)
  set_tests_properties(player_host_windows_test PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
endif()
