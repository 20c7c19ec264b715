zuvo_test(text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp LIBS zuvo_text)
# zuvomake's own GCDNums, compiled as that library compiles it.
add_library(zuvo_gcd_make STATIC ${ZUVO_GCD_SRCS})
target_include_directories(zuvo_gcd_make PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(zuvo_gcd_make PRIVATE ZUVO_BUILD_ZUVOMAKE=1)
zuvo_test(gcd_make_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcd_make_test.cpp LIBS zuvo_gcd_make)
