zuvo_bench(bench_csfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_csfile.cpp LIBS zuvo_csfile)
