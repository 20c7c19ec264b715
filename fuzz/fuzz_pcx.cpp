// Damaged PCX files into the kit's own PCX decoder.
#include "fuzz/fuzz_stills_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pcxinfodata info;
  // The same bytes as the start of a larger file: its information reads none past them.
  imagekit::info_pcx_head(data, size, uint64_t(size) + (1u << 20), &info);
  if (imagekit::info_pcx(data, size, &info) != IMAGEKIT_OK) return 0;
  fuzz_load(data, size, info.width, info.height, info.bitsperpixel <= 8, imagekit::load_pcx);
  return 0;
}
