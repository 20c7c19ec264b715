# The Huffman encoder of Vantor trees.  olmutil exports it.
set(ZUVO_HUFF_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/huff/huff.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_HUFF_SRCS})
zuvo_library(zuvo_huff SOURCES ${ZUVO_HUFF_SRCS} LIBS zuvo_olmfile zuvo_support)
