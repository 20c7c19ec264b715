// Damaged Targa files into the kit's own TGA decoder.
#include "fuzz/fuzz_stills_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tgainfodata info;
  if (imagekit::info_tga(data, size, &info) != IMAGEKIT_OK) return 0;
  fuzz_load(data, size, info.width, info.height, info.bitsperpixel <= 8, imagekit::load_tga);
  return 0;
}
