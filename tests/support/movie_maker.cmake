# Test-only maker of small movies through our own compressor.
zuvo_library(zuvo_test_movie_maker SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_movie_maker.cpp
  LIBS zuvo_make zuvo_compress zuvo_plane)
