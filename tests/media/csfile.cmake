# Sound chunks of the track writer, read back with the Vantor DPCM decoder and library.
zuvo_test(cs_chunks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cs_chunks_test.cpp
  LIBS zuvo_csfile zuvo_vantor zuvo_test_vant_writer)

# The writer over WAVE files, its tracks read back with the Vantor library against the sound
# source.
zuvo_test(csfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/csfile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/csfile_c_header.c
  LIBS zuvo_csfile zuvo_media_input zuvo_vantor zuvo_test_vant_writer)
