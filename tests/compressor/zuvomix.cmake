# Sound track mixing on movies made by our compressor and by the test writers, read back with
# the decoder.
zuvo_test(zuvomix_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvomix_test.cpp
  LIBS zuvo_make zuvo_test_movie_maker zuvo_media_zuvo zuvo_test_container_writer zuvo_test_plane_writer)
