zuvo_test(container_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_test.cpp
  LIBS zuvo_container zuvo_test_container_writer)
