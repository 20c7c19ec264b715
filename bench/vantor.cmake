# The movies come from the test writer, which the test fragments define when tests are on.
if(NOT TARGET zuvo_test_vant_writer)
  include(${CMAKE_SOURCE_DIR}/tests/support/vant_writer.cmake)
endif()
zuvo_bench(bench_vantor SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_vantor.cpp LIBS zuvo_vantor zuvo_test_vant_writer)
