// Damaged BMP files into the kit's own BMP decoder.
#include "fuzz/fuzz_stills_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BITMAPINFOHEADER info;
  // The same bytes as the start of a larger file: its information reads none past them.
  imagekit::info_bmp_head(data, size, uint64_t(size) + (1u << 20), &info);
  if (imagekit::info_bmp(data, size, &info) != IMAGEKIT_OK) return 0;
  fuzz_load(data, size, info.biWidth, info.biHeight, info.biBitCount <= 8, imagekit::load_bmp);
  return 0;
}
