zuvo_test(service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_test.cpp LIBS zuvo_container)
