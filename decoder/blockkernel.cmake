# Block kernels shared by the decoder and the compressor: the inverse DCT (with its SSE2 and AVX2
# forms), the coefficient and residue list readers, the residue add (with its SSE2 form), the
# coefficient order and the dequantisation tables.
set(ZUVO_BLOCKKERNEL_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_blocktables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_idct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_residue.cpp)
zuvo_x86_sources(ZUVO_BLOCKKERNEL_SRCS FLAGS -msse2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_idct_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_residue_sse2.cpp)
zuvo_x86_sources(ZUVO_BLOCKKERNEL_SRCS FLAGS -mavx2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_idct_avx2.cpp)
zuvo_library(zuvo_blockkernel SOURCES ${ZUVO_BLOCKKERNEL_SRCS} LIBS zuvo_support)
