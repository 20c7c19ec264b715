# The image resampler and the smooth dither.  scaler_dump is the resampler built without
# optimisation; the test compares its results with its own.
add_executable(scaler_dump ${CMAKE_CURRENT_LIST_DIR}/scaler_dump.cpp ${ZUVO_SCALER_SRCS})
target_include_directories(scaler_dump PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(scaler_dump PRIVATE -O0)
target_link_libraries(scaler_dump PRIVATE zuvo_support)
zuvo_test(image_scaler_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaler_test.cpp LIBS zuvo_image)
target_compile_definitions(image_scaler_test PRIVATE ZUVO_SCALER_DUMP="$<TARGET_FILE:scaler_dump>")
add_dependencies(image_scaler_test scaler_dump)
zuvo_test(image_smooth_dither_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/smooth_dither_test.cpp LIBS zuvo_image)
