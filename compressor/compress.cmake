# Frame compression: block kernels, candidates and motion search, bandwidth allocation, plane
# writer, driver and worker passes.
set(ZUVO_COMPRESS_CORE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_allocate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_blockcand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_codetable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_dctmeasure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_fdct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_listwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_planewriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_residue_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_runcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_runfloor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_sad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_scaledcand.cpp)
zuvo_x86_sources(ZUVO_COMPRESS_CORE_SRCS FLAGS -msse2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_coefbits_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_fdct_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_prune_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_residue_steps_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_runcode_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_sad_sse2.cpp)
zuvo_x86_sources(ZUVO_COMPRESS_CORE_SRCS FLAGS -mavx2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_dctmeasure_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_fdct_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_prune_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_quant_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_residue_steps_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_runcode_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_sad_avx2.cpp)
# The worker pool, on which the frame compression and the frame input run.
set(ZUVO_WORKERS_SRCS ${CMAKE_CURRENT_LIST_DIR}/zuvo_workers.cpp)
list(APPEND ZUVO_COMPRESSOR_SRCS ${ZUVO_WORKERS_SRCS})
zuvo_library(zuvo_workers SOURCES ${ZUVO_WORKERS_SRCS})
# The change counts, which the frame compression and the frame input's measures both take.
set(ZUVO_COUNT_SRCS ${CMAKE_CURRENT_LIST_DIR}/zuvo_count.cpp)
zuvo_x86_sources(ZUVO_COUNT_SRCS FLAGS -mavx2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zuvo_count_avx2.cpp)
list(APPEND ZUVO_COMPRESSOR_SRCS ${ZUVO_COUNT_SRCS})
zuvo_library(zuvo_count SOURCES ${ZUVO_COUNT_SRCS} LIBS zuvo_support)
# The plane writer codes with the decoder's code tables: zuvomake compiles them too.
list(APPEND ZUVO_COMPRESSOR_SRCS ${ZUVO_COMPRESS_CORE_SRCS} ${CMAKE_SOURCE_DIR}/decoder/zuvo_codes.cpp)
zuvo_library(zuvo_compress SOURCES ${ZUVO_COMPRESS_CORE_SRCS} LIBS zuvo_plane zuvo_blockkernel zuvo_support zuvo_workers zuvo_count)
