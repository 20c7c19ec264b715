# Frame compression on synthetic 4:2:0 clips beside libtheora and libvpx at the same byte
# count; built only when they are installed.
if(ZUVO_PEER_CODECS)
  zuvo_bench(bench_compress_peers SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_peers.cpp
    LIBS zuvo_make zuvo_compress zuvo_plane ${ZUVO_PEER_CODECS})
endif()
