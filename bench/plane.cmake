# The frames come from the test plane writer, which the test fragments define when tests are on.
if(NOT TARGET zuvo_test_plane_writer)
  include(${CMAKE_SOURCE_DIR}/tests/support/plane_writer.cmake)
endif()
zuvo_bench(bench_plane SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plane.cpp LIBS zuvo_plane zuvo_test_plane_writer)
