zuvo_fuzz(fuzz_flic SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_flic.cpp LIBS zuvo_flic)
# The chunk decoders compare run counts and positions against the rows they fill, never against
# values that stand in the input as whole words: their comparisons are not traced (a fifth of the
# target's time; edge coverage stays).  The frame and chunk walk in flic_read.cpp keeps its
# tracing for the chunk types and sizes.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/media/readers/flic_chunks.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
