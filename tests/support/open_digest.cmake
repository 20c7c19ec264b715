# Not shipped, not a test: one hash per fuzz input of what the generic input and the sound
# sources make of it, to compare two builds over a corpus.
add_executable(open_digest ${CMAKE_CURRENT_LIST_DIR}/open_digest.cpp)
target_link_libraries(open_digest zuvo_media_input zuvo_test_rawb_writer)
