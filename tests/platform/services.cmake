zuvo_test(platform_services_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_cmdline_test.cpp LIBS zuvo_platform)
zuvo_test(platform_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp LIBS zuvo_platform_text)
zuvo_test(platform_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp LIBS zuvo_platform)
