# ZuvoMakePutVideo on a camera pan; libtheora and libvpx beside it when installed.
zuvo_bench(bench_make SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_bench.cpp
  LIBS zuvo_make zuvo_compress zuvo_plane ${ZUVO_PEER_CODECS})
if(ZUVO_PEER_CODECS)
  target_compile_definitions(bench_make PRIVATE ZUVO_BENCH_PEERS=1)
endif()
