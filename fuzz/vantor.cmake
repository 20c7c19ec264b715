zuvo_fuzz(fuzz_vantor SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_vantor.cpp LIBS zuvo_vantor)
# The tree block and the sound are read bit by bit through Huffman codes, so no value their
# readers compare stands in the input as whole bytes that the fuzzer could find and replace:
# their comparisons are not traced (a third of the target's time; edge coverage stays).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/vantor/vant_trees.cpp ${CMAKE_SOURCE_DIR}/vantor/vant_dpcm.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
