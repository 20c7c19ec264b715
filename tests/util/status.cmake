zuvo_test(status_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_test.cpp
  LIBS zuvo_text zuvo_status zuvo_window_scripted TIMEOUT 60)
zuvo_test(dialog_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp
  LIBS zuvo_status zuvo_window_scripted TIMEOUT 60)
zuvo_test(status_console_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_console_test.cpp
  LIBS zuvo_status TIMEOUT 60)

# A real status window on a virtual X server: screenshot, then Cancel clicked and answered.
find_program(ZUVO_XVFB_RUN xvfb-run)
find_program(ZUVO_IMPORT import)
find_program(ZUVO_XDOTOOL xdotool)
if(ZUVO_XVFB_RUN AND ZUVO_IMPORT AND ZUVO_XDOTOOL)
  add_executable(status_screen_main ${CMAKE_CURRENT_LIST_DIR}/status_screen_main.cpp)
  target_include_directories(status_screen_main PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(status_screen_main PRIVATE zuvo_status)
  add_test(NAME status_screen_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/status_screen_test.sh $<TARGET_FILE:status_screen_main>)
  set_tests_properties(status_screen_test PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)
endif()
