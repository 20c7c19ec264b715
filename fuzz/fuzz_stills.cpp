// Damaged PNG, TIFF, JPEG and GIF files into the library-backed decoders, and JPEG frames
// into the in-memory decoder; each decoder looks at every input and takes what it knows.
// Pictures of more than 2^16 pixels are only probed: the decoders reach every path on small
// pictures (the seeds are 20 x 17 at most), and a larger one only takes longer to decode.
#include "fuzz/fuzz_stills_common.h"
#include "platform/imagekit/jpeg_memory.h"

namespace {

bool small(int32_t width, int32_t height) {
  return width > 0 && height > 0 && int64_t(width) * height <= (int64_t(1) << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pnginfodata png;
  if (imagekit::info_png(data, size, &png) == IMAGEKIT_OK && small(png.width, png.height))
    fuzz_load(data, size, png.width, png.height, png.bitsperpixel <= 8, imagekit::load_png);
  tiffinfodata tiff;
  if (imagekit::info_tiff(data, size, &tiff) == IMAGEKIT_OK && small(tiff.width, tiff.height))
    fuzz_load(data, size, tiff.width, tiff.height, tiff.bitsperpixel <= 8, imagekit::load_tiff);
  gifinfodata gif;
  if (imagekit::info_gif(data, size, &gif) == IMAGEKIT_OK && small(gif.width, gif.height))
    fuzz_load(data, size, gif.width, gif.height, true, imagekit::load_gif);
  jpeginfodata jpeg;
  if (imagekit::info_jpeg(data, size, &jpeg) == IMAGEKIT_OK && small(jpeg.width, jpeg.height)) {
    fuzz_load(data, size, jpeg.width, jpeg.height, jpeg.bitsperpixel <= 8, imagekit::load_jpeg);
    std::vector<uint8_t> copy(data, data + size);
    std::vector<uint8_t> dib(size_t(dib_row_bytes(64, 24)) * 48);
    jpegmemorydecode(copy.data(), copy.size(), dib.data(), 64, 48, 24, int32_t(dib_row_bytes(64, 24)));
  }
  return 0;
}
