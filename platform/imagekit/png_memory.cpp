// PNG pictures held in memory, into bottom-up bitmaps: the kit's PNG loader writes into a
// colour image and an alpha image of the bitmap's size, which are then packed into it.
#include "platform/imagekit/png_memory.h"

#include <cstring>
#include <vector>

#include "platform/imagekit/formats.h"

namespace {

// A packed descriptor over rows that the caller holds, top row last in memory.
struct View {
  BITMAPINFOHEADER header{};
  RGBQUAD palette[256] = {};
  imagedesc image{};
  std::vector<uint8_t> rows;

  View(int32_t width, int32_t height, int bits) {
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bits);
    image.rowbytes = dib_row_bytes(uint32_t(width), uint16_t(bits));
    rows.assign(size_t(image.rowbytes) * size_t(height), 0);
    image.pixels = rows.data();
    image.right = uint32_t(width - 1);
    image.bottom = uint32_t(height - 1);
    image.palette = palette;
    image.header = &header;
  }
};

}  // namespace

int pngmemoryinfo(const uint8_t *png, size_t size, int32_t *width, int32_t *height, int32_t *hasalpha) {
  pnginfodata info;
  int result = imagekit::info_png(png, size, &info);
  if (result != IMAGEKIT_OK) return result;
  if (width) *width = info.width;
  if (height) *height = info.height;
  if (hasalpha) *hasalpha = info.hasalpha;
  return IMAGEKIT_OK;
}

int pngmemorydecode(const uint8_t *png, size_t size, uint8_t *dib, int32_t width, int32_t height,
                    int32_t bitcount, int32_t stride) {
  if (!dib || width < 1 || height < 1 || width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE ||
      (bitcount != 24 && bitcount != 32))
    return IMAGEKIT_BAD_ARGUMENT;
  int64_t row = int64_t(width) * (bitcount / 8);
  if (stride < row && -int64_t(stride) < row) return IMAGEKIT_BAD_ARGUMENT;
  View colour(width, height, 24), alpha(width, height, 8);
  imagekit::ImageTarget target(&colour.image, &alpha.image);
  int result = imagekit::load_png(png, size, &target);
  if (result != IMAGEKIT_OK) return result;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *c = imagekit::image_row(&colour.image, y);
    const uint8_t *a = imagekit::image_row(&alpha.image, y);
    uint8_t *out = dib + int64_t(height - 1 - y) * stride;
    if (bitcount == 24) {
      std::memcpy(out, c, size_t(width) * 3);
      continue;
    }
    for (int32_t x = 0; x < width; ++x, out += 4, c += 3) {
      out[0] = c[0], out[1] = c[1], out[2] = c[2];
      out[3] = a[x];
    }
  }
  return IMAGEKIT_OK;
}
