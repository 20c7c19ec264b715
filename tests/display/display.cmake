zuvo_test(display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_test.cpp LIBS zuvo_displayfake)
zuvo_test(display_sdl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_sdl_test.cpp LIBS zuvo_displaybuf)
