// Inner helpers of the still-image kit: whole-file reads and writes, the descriptor's rows,
// and ImageTarget, through which every loader writes its picture into the caller's images.
#ifndef ZUVO_PLATFORM_IMAGEKIT_KIT_H
#define ZUVO_PLATFORM_IMAGEKIT_KIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imagekit/imagekit.h"

namespace imagekit {

// A file's bytes in memory, bounded by IMAGEKIT_MAX_FILE_BYTES.
int read_whole_file(const char *name, std::vector<uint8_t> *bytes);
// A file's size and its first min(size, count) bytes, refused as read_whole_file refuses it.
int read_file_head(const char *name, uint8_t *head, size_t count, size_t *held, uint64_t *size);
// A descriptor of the file open for reading and its size, refused as read_whole_file refuses it
// (*fd is -1 then); the caller closes it.
int open_file_sized(const char *name, int *fd, int64_t *size);
int write_whole_file(const char *name, const std::vector<uint8_t> &bytes);

// A descriptor with pixels, a known depth (8 or 24) and an active rectangle inside it.
bool valid_image(const imagedesc *image);
int32_t image_height(const imagedesc *image);
int32_t image_bits(const imagedesc *image);
// Row y counted from the top row.
uint8_t *image_row(const imagedesc *image, int32_t y);
inline int32_t area_width(const imagedesc *image) { return int32_t(image->right - image->left + 1); }
inline int32_t area_height(const imagedesc *image) { return int32_t(image->bottom - image->top + 1); }

// 16-bit samples narrowed to 8 bits, and n-bit values spread to 8 bits, both rounded; packed
// 16-bit pixel fields scaled to 8 bits with the fraction cut off, as the common decoders do.
inline uint8_t narrow16(unsigned v) { return uint8_t((v * 255u + 32767u) / 65535u); }
inline uint8_t spread(unsigned v, unsigned max) {
  return uint8_t((uint64_t(v) * 255u + max / 2) / max);
}

inline uint8_t scale_field(unsigned v, unsigned max) { return uint8_t(uint64_t(v) * 255u / max); }

void grey_ramp(RGBQUAD *palette, int count);

// The caller's image (and alpha image) as a decoder sees them.  A decoder announces its
// picture once, then hands over spans of pixels of a row counted from the picture's top:
// palette indices for an indexed picture, blue, green, red triples for a colour one, and
// optionally one alpha byte per pixel.  Everything outside the active rectangles is cut off;
// indexed pictures are spread through their palette into 24-bit images.
class ImageTarget {
 public:
  ImageTarget(imagedesc *image, imagedesc *alpha) : image_(image), alpha_(alpha) {}

  // Palette entries beyond `count` are black.  An 8-bit image takes the palette.
  int begin_indexed(int32_t width, int32_t height, const RGBQUAD *palette, int count, bool grey);
  // IMAGEKIT_BAD_BPP for an 8-bit image.
  int begin_colour(int32_t width, int32_t height);

  void put(int32_t y, int32_t x, const uint8_t *pixels, int32_t count, const uint8_t *alpha = nullptr);
  void put_row(int32_t y, const uint8_t *pixels, const uint8_t *alpha = nullptr) {
    put(y, 0, pixels, width_, alpha);
  }
  // Fills a span with one pixel value (indexed: pixel[0]; colour: three bytes).
  void fill(int32_t y, int32_t x, const uint8_t *pixel, int32_t count, uint8_t alpha = 255);

  bool indexed() const { return indexed_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const RGBQUAD *palette() const { return palette_; }

 private:
  int check(int32_t width, int32_t height);
  imagedesc *image_;
  imagedesc *alpha_;
  int32_t width_ = 0, height_ = 0;
  bool indexed_ = false;
  RGBQUAD palette_[256] = {};
};

// Reads the picture of an image's active rectangle: rows from the top, as indices (8-bit
// images) or blue, green, red triples.
inline const uint8_t *area_row(const imagedesc *image, int32_t y) {
  return image_row(image, int32_t(image->top) + y) + size_t(image->left) * (image_bits(image) / 8);
}

// Little-endian reads from a bounded byte range.
inline uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(std::vector<uint8_t> *out, unsigned v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t> *out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The active rectangle's palette as the writers use it: the colour count, 1 to 256.
int palette_count(const imagedesc *image);
// True when every used palette entry is grey with index = level (a grey ramp).
bool is_grey_ramp(const imagedesc *image);

}  // namespace imagekit

#endif
