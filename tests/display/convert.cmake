zuvo_test(convert_test THREADED TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp LIBS zuvo_convert)
zuvo_test(convert_yuv_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_yuv_test.cpp LIBS zuvo_convert)
zuvo_test(convert_sdl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_sdl_test.cpp LIBS zuvo_convert PkgConfig::SDL2)
