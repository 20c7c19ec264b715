zuvo_bench(bench_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sound.cpp LIBS zuvo_soundenc zuvo_sounddec)
