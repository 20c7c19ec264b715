# The arithmetic kernels (transforms, sample conversion, the picture filters and scalers, the
# generic input's line converters) hold no branches on the input's contents worth steering by:
# their comparisons are not traced, so that the fuzz targets spend their time on the parsers
# around them (edge coverage stays).
set_property(SOURCE ${ZUVO_FFT_SRCS} ${CMAKE_SOURCE_DIR}/decoder/zuvo_sound_pcm.cpp
  ${CMAKE_SOURCE_DIR}/decoder/zuvo_sound_pcm_sse2.cpp ${CMAKE_SOURCE_DIR}/platform/quicktime/qt_pcm.cpp
  ${CMAKE_SOURCE_DIR}/media/sound/sfile_get.cpp
  ${CMAKE_SOURCE_DIR}/media/input/gfile_filters.cpp ${ZUVO_SCALER_SRCS}
  ${CMAKE_SOURCE_DIR}/media/image/smooth_dither.cpp ${CMAKE_SOURCE_DIR}/media/input/gfile_convert.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
# Likewise the palette reduction, its matchings and the colour cache's searches: they compare
# colour counts, errors, distances and products.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/media/input/palette_reduce.cpp
  ${CMAKE_SOURCE_DIR}/media/input/palette_match.cpp ${CMAKE_SOURCE_DIR}/media/input/gfile_colour_cache.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
# And the text scanners of list lines and switches, with the looks' record of names: their
# comparisons are of single characters, which the engine keeps only for value profiles (not
# used here, so every such callback is spent for nothing), and of indexes, lengths and name
# hashes, which steer nothing.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/util/text_switch.cpp ${CMAKE_SOURCE_DIR}/media/sound/list_line.cpp
  ${CMAKE_SOURCE_DIR}/media/input/file_peek.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
# The resampler and the picture filters call a pixel fetcher at every pixel, picked by the
# frame's depth: those indirect calls are not traced either.
set_property(SOURCE ${ZUVO_SCALER_SRCS} ${CMAKE_SOURCE_DIR}/media/input/gfile_filters.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=indirect-calls)
