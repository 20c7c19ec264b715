zuvo_test(status_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_test.cpp
  LIBS zuvo_text zuvo_status zuvo_window_scripted TIMEOUT 60)
zuvo_test(dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp
  LIBS zuvo_status zuvo_window_scripted TIMEOUT 60)
zuvo_test(status_console_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_console_test.cpp
  LIBS zuvo_status TIMEOUT 60)
