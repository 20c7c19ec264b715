// Damaged BMP files into the kit's own BMP decoder.
#include "fuzz/fuzz_stills_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BITMAPINFOHEADER info;
  if (imagekit::info_bmp(data, size, &info) != IMAGEKIT_OK) return 0;
  fuzz_load(data, size, info.biWidth, info.biHeight, info.biBitCount <= 8, imagekit::load_bmp);
  return 0;
}
