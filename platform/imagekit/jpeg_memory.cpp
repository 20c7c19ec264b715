// JPEG pictures held in memory, to and from bottom-up bitmaps.
#include "platform/imagekit/jpeg_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/imagekit/imagekit.h"
#include "platform/imagekit/jpeg_codec.h"

namespace {

// Accepts a stride of either sign whose size covers one row; for example, width 10 at bitcount 24
// needs a stride of at least 30 or at most -30.
bool valid_bitmap(const uint8_t *dib, int32_t width, int32_t height, int32_t bitcount,
                  int32_t stride) {
  if (!dib || width < 1 || height < 1 || (bitcount != 8 && bitcount != 24 && bitcount != 32))
    return false;
  int64_t row = int64_t(width) * (bitcount / 8);
  return stride >= row || -int64_t(stride) >= row;
}

// Row y from the top lies height - 1 - y strides past dib, so y = 0 is the last row in memory when
// the stride is positive.
uint8_t *bitmap_row(uint8_t *dib, int32_t height, int32_t stride, int32_t y) {
  return dib + int64_t(height - 1 - y) * stride;
}

// Rows of a picture that fits the bitmap's width are decoded in place; wider ones are cut.
struct BitmapSink : imagekit::JpegSink {
  // sure_dib may be null, and then cannot_fail leaves dib in use.
  uint8_t *dib, *sure_dib;
  int32_t width, height, stride, channels;
  int32_t copy_bytes = 0;
  bool in_place = false, sure = false;

  // Runs before begin, so the blacking in begin and every row then go to sure_dib, and sure makes
  // jpegmemorydecodesure return 1.
  void cannot_fail() override {
    if (sure_dib) dib = sure_dib, sure = true;
  }

  // A picture no wider than the bitmap is decoded in place; a wider one goes through row and is
  // cut to the bitmap's width. For a 100x50 picture in a 120x60 bitmap, the whole bitmap is
  // blacked first and 100 pixels of each row are written.
  int begin(int32_t picture_width, int32_t picture_height, int) override {
    int32_t columns = picture_width < width ? picture_width : width;
    copy_bytes = columns * channels;
    in_place = picture_width <= width;
    if (picture_width != width || picture_height != height)
      for (int32_t y = 0; y < height; ++y)
        std::memset(bitmap_row(dib, height, stride, y), 0, size_t(width) * channels);
    return IMAGEKIT_OK;
  }
  // Decoding stops after the bitmap's last row, so deeper rows are never decoded.
  int32_t rows_kept() override { return height; }
  uint8_t *row_target(int32_t y) override {
    return in_place && y < height ? bitmap_row(dib, height, stride, y) : nullptr;
  }
  // Only reached for pictures wider than the bitmap, so copy_bytes is the bitmap's width in bytes.
  void row(int32_t y, const uint8_t *pixels) override {
    if (y < height) std::memcpy(bitmap_row(dib, height, stride, y), pixels, size_t(copy_bytes));
  }
};

struct BitmapSource : imagekit::JpegSource {
  const uint8_t *dib;
  int32_t height, stride;
  // The cast only satisfies bitmap_row's signature; the row is only read.
  const uint8_t *row(int32_t y) override {
    return bitmap_row(const_cast<uint8_t *>(dib), height, stride, y);
  }
};

}  // namespace

int jpegmemoryinfo(const uint8_t *jpeg, size_t size, int32_t *width, int32_t *height,
                   int32_t *components) {
  imagekit::JpegFrame frame;
  int result = imagekit::jpeg_scan_frame(jpeg, size, &frame);
  if (result != IMAGEKIT_OK) return result;
  if (width) *width = frame.width;
  if (height) *height = frame.height;
  if (components) *components = frame.components;
  return IMAGEKIT_OK;
}

int jpegmemorydecodesure(const uint8_t *jpeg, size_t size, uint8_t *dib, uint8_t *sure_dib,
                         int32_t width, int32_t height, int32_t bitcount, int32_t stride) {
  if (!valid_bitmap(dib, width, height, bitcount, stride)) return IMAGEKIT_BAD_ARGUMENT;
  BitmapSink sink;
  sink.dib = dib;
  sink.sure_dib = sure_dib;
  sink.width = width;
  sink.height = height;
  sink.stride = stride;
  sink.channels = bitcount / 8;
  // The frame limit of 100 scans applies.
  const int result = imagekit::jpeg_decode(jpeg, size, sink.channels, imagekit::kJpegFrameScans, &sink);
  return result != IMAGEKIT_OK ? result : sink.sure ? 1 : 0;
}

int jpegmemorydecode(const uint8_t *jpeg, size_t size, uint8_t *dib, int32_t width,
                     int32_t height, int32_t bitcount, int32_t stride) {
  // Folds the 1 for sure_dib into IMAGEKIT_OK, since no second bitmap was given.
  const int result = jpegmemorydecodesure(jpeg, size, dib, nullptr, width, height, bitcount, stride);
  return result < 0 ? result : IMAGEKIT_OK;
}

int jpegmemoryencode(const uint8_t *dib, int32_t width, int32_t height, int32_t bitcount,
                     int32_t stride, int32_t quality, uint8_t **jpeg, size_t *size) {
  // The outputs are cleared only once the arguments are accepted.
  if (!jpeg || !size || bitcount == 32 || !valid_bitmap(dib, width, height, bitcount, stride))
    return IMAGEKIT_BAD_ARGUMENT;
  *jpeg = nullptr;
  *size = 0;
  BitmapSource source;
  source.dib = dib;
  source.height = height;
  source.stride = stride;
  std::vector<uint8_t> out;
  int result = imagekit::jpeg_encode(width, height, bitcount / 8, quality, &source, &out);
  if (result != IMAGEKIT_OK) return result;
  // The bytes are copied into malloc memory so that jpegmemoryfree can release them with free.
  auto *bytes = static_cast<uint8_t *>(std::malloc(out.size()));
  if (!bytes) return IMAGEKIT_BAD_MEMORY;
  std::memcpy(bytes, out.data(), out.size());
  *jpeg = bytes;
  *size = out.size();
  return IMAGEKIT_OK;
}

void jpegmemoryfree(uint8_t *jpeg) { std::free(jpeg); }
