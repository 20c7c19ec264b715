# The still-image kit's decoders: our own BMP, TGA and PCX code one target each, the
# library-backed ones together.
foreach(target fuzz_bmp fuzz_tga fuzz_pcx fuzz_stills)
  zuvo_fuzz(${target} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp LIBS zuvo_imagekit)
endforeach()
