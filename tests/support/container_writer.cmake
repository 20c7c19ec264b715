# Writer of Zuvo container fixtures (tests only, never shipped).
zuvo_library(zuvo_test_container_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_container_writer.cpp)
