// Damaged Targa files into the kit's own TGA decoder.
#include "fuzz/fuzz_stills_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tgainfodata info;
  // The same bytes as the start of a larger file: its information reads none past them.
  imagekit::info_tga_head(data, size, uint64_t(size) + (1u << 20), &info);
  if (imagekit::info_tga(data, size, &info) != IMAGEKIT_OK) return 0;
  fuzz_load(data, size, info.width, info.height, info.bitsperpixel <= 8, imagekit::load_tga);
  return 0;
}
