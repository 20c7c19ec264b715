zuvo_fuzz(fuzz_plane SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_plane.cpp LIBS zuvo_plane)
# The plane's code tables, bundles and coefficient and residue lists are read bit by bit through
# prefix codes, so no value their readers compare stands in the input as whole bytes that the
# fuzzer could find and replace: their comparisons are not traced (a third of fuzz_zuvo_input's
# time; edge coverage stays).  The framing in zuvo_plane.cpp, whose length words are whole
# bytes, keeps its tracing.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/decoder/zuvo_codes.cpp ${CMAKE_SOURCE_DIR}/decoder/zuvo_bundle.cpp
  ${CMAKE_SOURCE_DIR}/decoder/zuvo_residue.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
