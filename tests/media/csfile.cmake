# Sound chunks of the track writer, read back with the Vantor DPCM decoder and library.
zuvo_test(cs_chunks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cs_chunks_test.cpp
  LIBS zuvo_csfile zuvo_vantor zuvo_test_vant_writer)
