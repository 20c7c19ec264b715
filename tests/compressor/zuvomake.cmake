# The compressor's file writer and frame input over a stand-in frame compression.
zuvo_test(zuvomake_test THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvomake_test.cpp ${CMAKE_CURRENT_LIST_DIR}/zuvomake_standin.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zuvomake_c_header.c
  LIBS zuvo_make zuvo_container)

# Whole clips through the real frame compression, read back with the plane decoder.
zuvo_test(zuvomake_clips_test THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvomake_clips_test.cpp
  LIBS zuvo_make zuvo_compress zuvo_plane)
# The compressor's bytes against checksums recorded before its speed work.
zuvo_test(compressor_reference_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reference_test.cpp LIBS zuvo_make zuvo_compress zuvo_plane)
