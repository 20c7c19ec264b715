# Block kernels shared by the decoder and the compressor: the inverse DCT, the coefficient and
# residue list readers, the coefficient order and the dequantisation tables.
set(ZUVO_BLOCKKERNEL_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_blocktables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_idct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_residue.cpp)
zuvo_library(zuvo_blockkernel SOURCES ${ZUVO_BLOCKKERNEL_SRCS})
