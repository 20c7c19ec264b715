# Test-only writer of coded planes (fixtures for the plane reader).
zuvo_library(zuvo_test_plane_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_plane_writer.cpp)
