# Frame compression on synthetic 4:2:0 clips beside libtheora and libvpx at the same byte
# count (peers for comparison only, never linked into a deliverable).
find_library(ZUVO_LIBTHEORAENC theoraenc)
find_library(ZUVO_LIBTHEORADEC theoradec)
find_library(ZUVO_LIBVPX vpx)
if(ZUVO_LIBTHEORAENC AND ZUVO_LIBTHEORADEC AND ZUVO_LIBVPX)
  zuvo_bench(bench_compress_peers SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_peers.cpp
    LIBS zuvo_make zuvo_compress zuvo_plane ${ZUVO_LIBTHEORAENC} ${ZUVO_LIBTHEORADEC} ${ZUVO_LIBVPX})
endif()
