// Damaged PNG, TIFF, JPEG and GIF files into the library-backed decoders (PNG and JPEG also
// straight into 32-bit pixels), and JPEG frames into the in-memory decoder; each decoder looks
// at every input and takes what it knows.
// Pictures of more than 2^14 pixels are only probed, unless a side is longer than the kit
// takes (then they are refused at once): the decoders reach every path on small pictures (the
// seeds are 20 x 17 at most), and a larger one only takes longer to decode, its rows and the
// image made for it coming from pages mapped and faulted in per input.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_stills_common.h"
#include "platform/imagekit/frame32.h"
#include "platform/imagekit/jpeg_memory.h"

namespace {

bool loaded(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  return int64_t(width) * height <= (int64_t(1) << 14) || width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE;
}

// Straight into 32-bit pixels of the picture's size, as the generic input takes stills; a
// decode that took the place kept for sure ones must not fail.
void load_frame(const uint8_t *data, size_t size, int32_t w, int32_t h,
                int (*load)(const uint8_t *, size_t, imagekit::Frame32 *)) {
  if (int64_t(w) * h > (int64_t(1) << 14)) return;
  static std::vector<uint8_t> pixels(size_t(4) << 14), sure(size_t(4) << 14);  // only written
  imagekit::Frame32 frame{pixels.data(), ptrdiff_t(w) * 4, w, h, sure.data()};
  if (load(data, size, &frame) != IMAGEKIT_OK && frame.top == sure.data()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pnginfodata png;
  if (imagekit::info_png(data, size, &png) == IMAGEKIT_OK && loaded(png.width, png.height)) {
    fuzz_load(data, size, png.width, png.height, png.bitsperpixel <= 8, imagekit::load_png);
    load_frame(data, size, png.width, png.height, imagekit::load_png_frame);
  }
  tiffinfodata tiff;
  if (imagekit::info_tiff(data, size, &tiff) == IMAGEKIT_OK && loaded(tiff.width, tiff.height))
    fuzz_load(data, size, tiff.width, tiff.height, tiff.bitsperpixel <= 8, imagekit::load_tiff);
  gifinfodata gif;
  if (imagekit::info_gif(data, size, &gif) == IMAGEKIT_OK && loaded(gif.width, gif.height))
    fuzz_load(data, size, gif.width, gif.height, true, imagekit::load_gif);
  jpeginfodata jpeg;
  if (imagekit::info_jpeg(data, size, &jpeg) == IMAGEKIT_OK && loaded(jpeg.width, jpeg.height)) {
    fuzz_load(data, size, jpeg.width, jpeg.height, jpeg.bitsperpixel <= 8, imagekit::load_jpeg);
    load_frame(data, size, jpeg.width, jpeg.height, imagekit::load_jpeg_frame);
    static std::vector<uint8_t> dib(size_t(dib_row_bytes(64, 24)) * 48);  // the decoder only writes it
    jpegmemorydecode(data, size, dib.data(), 64, 48, 24, int32_t(dib_row_bytes(64, 24)));
  }
  return 0;
}
