zuvo_test(avi_read_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_read_test.cpp LIBS zuvo_avi)
zuvo_test(avi_write_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_write_test.cpp LIBS zuvo_avi)
zuvo_test(avi_large_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_large_test.cpp LIBS zuvo_avi TIMEOUT 1200)
# Two gigabytes of disk traffic would disturb the timing of tests running beside it.
set_tests_properties(avi_large_test PROPERTIES RUN_SERIAL TRUE)
zuvo_test(avi_mjpeg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_mjpeg_test.cpp LIBS zuvo_avi)
