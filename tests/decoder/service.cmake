zuvo_test(service_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_test.cpp LIBS zuvo_container)
