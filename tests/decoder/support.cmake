zuvo_test(support_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/support_test.cpp LIBS zuvo_support)
