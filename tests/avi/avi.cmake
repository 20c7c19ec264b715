zuvo_test(avi_read_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_read_test.cpp LIBS zuvo_avi)
zuvo_test(avi_write_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_write_test.cpp LIBS zuvo_avi)
