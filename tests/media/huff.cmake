# The Huffman encoder, read back with the Vantor tree readers.
zuvo_test(huff_test THREADED SOURCES ${CMAKE_CURRENT_LIST_DIR}/huff_test.cpp LIBS zuvo_huff zuvo_vantor)
