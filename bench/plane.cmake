# The frames come from the test plane writer, which the test fragments define when tests are on.
if(NOT TARGET zuvo_test_plane_writer)
  include(${CMAKE_SOURCE_DIR}/tests/support/plane_writer.cmake)
endif()
zuvo_bench(bench_plane SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plane.cpp
  LIBS zuvo_plane zuvo_make zuvo_compress zuvo_test_plane_writer)
# libtheora's and libvpx's decoders beside ours when installed.
if(ZUVO_PEER_CODECS)
  target_compile_definitions(bench_plane PRIVATE ZUVO_BENCH_PEERS=1)
  target_link_libraries(bench_plane PRIVATE ${ZUVO_PEER_CODECS})
endif()
