# The still-image kit: descriptors, loaders and writers of still-image files over libjpeg-turbo,
# libpng, libtiff (with Little CMS for its L*a*b* pictures) and giflib and our own BMP, TGA and
# PCX code, and colour reduction.
set(ZUVO_IMAGEKIT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/tga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/tiff_samples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/lab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/gif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/jpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/jpeg_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/jpeg_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/png_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagekit/pixel_dsp.cpp)
zuvo_x86_sources(ZUVO_IMAGEKIT_SRCS FLAGS -msse2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagekit/pixel_dsp_sse2.cpp)
zuvo_x86_sources(ZUVO_IMAGEKIT_SRCS FLAGS -mavx2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagekit/pixel_dsp_avx2.cpp)
zuvo_library(zuvo_imagekit SOURCES ${ZUVO_IMAGEKIT_SRCS}
  LIBS zuvo_support zuvo_platform JPEG::JPEG PNG::PNG TIFF::TIFF GIF::GIF PkgConfig::LCMS2 ZLIB::ZLIB)
