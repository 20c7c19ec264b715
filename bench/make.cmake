# ZuvoMakePutVideo on a camera pan; libtheora and libvpx beside it when installed (peers for
# comparison only, never linked into a deliverable).
find_library(ZUVO_LIBTHEORAENC theoraenc)
find_library(ZUVO_LIBTHEORADEC theoradec)
find_library(ZUVO_LIBVPX vpx)
if(ZUVO_LIBTHEORAENC AND ZUVO_LIBTHEORADEC AND ZUVO_LIBVPX)
  zuvo_bench(bench_make SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_bench.cpp
    LIBS zuvo_make zuvo_compress zuvo_plane ${ZUVO_LIBTHEORAENC} ${ZUVO_LIBTHEORADEC} ${ZUVO_LIBVPX})
  target_compile_definitions(bench_make PRIVATE ZUVO_BENCH_PEERS=1)
else()
  zuvo_bench(bench_make SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_bench.cpp LIBS zuvo_make zuvo_compress zuvo_plane)
endif()
