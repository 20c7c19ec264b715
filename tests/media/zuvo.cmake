# Zuvo movies as conversion input: key frames, seeking and sound extraction on fixtures and on
# movies made by our compressor.
zuvo_test(zuvo_input_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_input_test.cpp
  LIBS zuvo_media_zuvo zuvo_test_container_writer zuvo_test_movie_maker)
