# CPU time of a paused movie with sound (needs the test fixture writer).
if(TARGET zuvo_test_container_writer)
  zuvo_bench(bench_soundout SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundout_bench.cpp
    LIBS zuvo_soundout zuvo_test_container_writer)
endif()
