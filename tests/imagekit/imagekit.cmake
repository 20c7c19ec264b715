# The still-image kit against the independent decoders and encoders of netpbm, libjpeg-turbo's
# tools, ImageMagick and Pillow.
zuvo_library(zuvo_test_imagekit_fixture SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp)
target_compile_definitions(zuvo_test_imagekit_fixture PRIVATE ZUVO_SOURCE_DIR_BUILT="${CMAKE_SOURCE_DIR}")
zuvo_test(imagekit_jpeg_memory_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_memory_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture)
zuvo_test(imagekit_frame32_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame32_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture)
zuvo_test(imagekit_loaders_test TIMEOUT 1200 SOURCES ${CMAKE_CURRENT_LIST_DIR}/loaders_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture)
zuvo_test(imagekit_writers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writers_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture)
zuvo_test(imagekit_kit_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture)
zuvo_test(imagekit_info_head_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/info_head_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture ZLIB::ZLIB)
zuvo_test(imagekit_tiff_kinds_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiff_kinds_test.cpp
  LIBS zuvo_imagekit zuvo_test_imagekit_fixture)
