zuvo_fuzz(fuzz_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound.cpp LIBS zuvo_sounddec)
# The packets' coefficients are read bit by bit through variable-length codes, so no value the
# decoder compares stands in the input as whole bytes that the fuzzer could find and replace:
# its comparisons are not traced (a tenth of the target's time; edge coverage stays).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/decoder/zuvo_sound_decode.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
