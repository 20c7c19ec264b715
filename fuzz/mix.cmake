zuvo_fuzz(fuzz_mix SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mix.cpp LIBS zuvo_make zuvo_compress)
# The sound encoder only sees samples the target makes itself (and decoded ones), never the
# input's bytes: its comparisons are not traced (edge coverage stays).
set_property(SOURCE ${ZUVO_SOUNDENC_SRCS} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
