// Video samples: 'raw ' pictures of 1 to 32 bits, JPEG and PNG pictures through the
// still-image kit.  A picture of another size than the frame is drawn from the top-left
// corner, cut at the frame's edges.
#include "platform/quicktime/qt_video.h"

#include <algorithm>
#include <cstring>

#include "platform/imagekit/imagekit.h"
#include "platform/imagekit/jpeg_memory.h"
#include "platform/imagekit/png_memory.h"
#include "platform/quicktime/qt_movie.h"

namespace zuvo_qt {

namespace {

constexpr uint32_t kMaxSide = 16384;

void set_colour(uint8_t *entry, uint32_t rgb) {
  entry[0] = uint8_t(rgb), entry[1] = uint8_t(rgb >> 8), entry[2] = uint8_t(rgb >> 16), entry[3] = 255;
}

// The standard colour tables of depths 1, 2, 4 and 8, for descriptions that name no table.
void default_palette(uint32_t depth, uint8_t (*palette)[4]) {
  static const uint32_t kTwo[4] = {0xFFFFFF, 0xACACAC, 0x555555, 0x000000};
  static const uint32_t kFour[16] = {0xFFFFFF, 0xFCF305, 0xFF6402, 0xDD0806, 0xF20884, 0x4600A5,
                                     0x0000D4, 0x02ABEA, 0x1FB714, 0x006411, 0x562C05, 0x90713A,
                                     0xC0C0C0, 0x808080, 0x404040, 0x000000};
  static const uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  if (depth == 1) {
    set_colour(palette[0], 0xFFFFFF);
    set_colour(palette[1], 0x000000);
  } else if (depth == 2) {
    for (int i = 0; i < 4; i++) set_colour(palette[i], kTwo[i]);
  } else if (depth == 4) {
    for (int i = 0; i < 16; i++) set_colour(palette[i], kFour[i]);
  } else {
    // A 6 x 6 x 6 cube from white down, then ramps of red, green, blue and grey, then black.
    for (uint32_t i = 0; i < 215; i++) {
      uint32_t r = 0xFF - (i / 36) * 0x33, g = 0xFF - (i / 6 % 6) * 0x33, b = 0xFF - (i % 6) * 0x33;
      set_colour(palette[i], r << 16 | g << 8 | b);
    }
    for (uint32_t i = 0; i < 10; i++) {
      set_colour(palette[215 + i], uint32_t(kRamp[i]) << 16);
      set_colour(palette[225 + i], uint32_t(kRamp[i]) << 8);
      set_colour(palette[235 + i], kRamp[i]);
      set_colour(palette[245 + i], uint32_t(kRamp[i]) * 0x010101);
    }
    set_colour(palette[255], 0);
  }
}

uint8_t widen5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }

// One row of a 'raw ' picture into count pixels.
void raw_row(const VideoFormat &f, const uint8_t *in, uint32_t count, uint8_t *out) {
  for (uint32_t x = 0; x < count; x++, out += 4) {
    switch (f.depth) {
      case 1: case 2: case 4: case 8: {
        uint32_t per_byte = 8 / f.depth, shift = 8 - f.depth * (x % per_byte + 1);
        uint32_t index = (in[x / per_byte] >> shift) & ((1u << f.depth) - 1);
        std::memcpy(out, f.palette[index], 4);
        break;
      }
      case 16: {
        uint32_t v = be16(in + 2 * x);
        out[0] = widen5(v & 31), out[1] = widen5(v >> 5 & 31), out[2] = widen5(v >> 10 & 31), out[3] = 255;
        break;
      }
      case 24:
        out[0] = in[3 * x + 2], out[1] = in[3 * x + 1], out[2] = in[3 * x], out[3] = 255;
        break;
      default:  // 32: alpha, red, green, blue
        out[0] = in[4 * x + 3], out[1] = in[4 * x + 2], out[2] = in[4 * x + 1], out[3] = in[4 * x];
    }
  }
}

bool draw_raw(const VideoFormat &f, const uint8_t *data, size_t size, const Frame &out) {
  uint64_t min_row = (uint64_t(f.width) * f.depth + 7) / 8;
  // Rows may be padded: the sample's size tells by how much.
  uint64_t row = size / f.height;
  if (row < min_row) return false;
  uint32_t w = std::min(f.width, out.width), h = std::min(f.height, out.height);
  for (uint32_t y = 0; y < h; y++) raw_row(f, data + row * y, w, out.pixels + size_t(out.row_bytes) * y);
  return true;
}

bool draw_jpeg(const uint8_t *data, size_t size, const Frame &out, std::vector<uint8_t> *scratch) {
  uint32_t stride = out.width * 3;
  scratch->resize(size_t(stride) * out.height);
  // The kit writes bottom-up rows: the last row in memory is the top one.
  uint8_t *top_last = scratch->data() + size_t(stride) * (out.height - 1);
  if (jpegmemorydecode(data, size, top_last, int32_t(out.width), int32_t(out.height), 24, -int32_t(stride)) !=
      IMAGEKIT_OK)
    return false;
  for (uint32_t y = 0; y < out.height; y++) {
    const uint8_t *in = scratch->data() + size_t(stride) * y;
    uint8_t *p = out.pixels + size_t(out.row_bytes) * y;
    for (uint32_t x = 0; x < out.width; x++, p += 4, in += 3) p[0] = in[0], p[1] = in[1], p[2] = in[2], p[3] = 255;
  }
  return true;
}

bool draw_png(const uint8_t *data, size_t size, const Frame &out) {
  uint8_t *top_last = out.pixels + size_t(out.row_bytes) * (out.height - 1);
  return pngmemorydecode(data, size, top_last, int32_t(out.width), int32_t(out.height), 32,
                         -int32_t(out.row_bytes)) == IMAGEKIT_OK;
}

}  // namespace

bool parse_video(const std::vector<uint8_t> &d, VideoFormat *f) {
  *f = VideoFormat{};
  if (d.size() < 86) return false;
  f->format = be32(&d[4]);
  f->width = be16(&d[32]);
  f->height = be16(&d[34]);
  f->depth = be16(&d[82]);
  if (f->width == 0 || f->height == 0 || f->width > kMaxSide || f->height > kMaxSide) return false;
  if (f->format == fourcc("jpeg") || f->format == fourcc("png ")) return true;
  if (f->format != fourcc("raw ")) return false;
  switch (f->depth) {
    case 1: case 2: case 4: case 8: break;
    case 16: case 24: case 32: return true;
    default: return false;
  }
  // Palette depths: a colour table follows the description's table id 0; otherwise the
  // standard table of the depth.
  if (be16(&d[84]) != 0) {
    default_palette(f->depth, f->palette);
    return true;
  }
  if (d.size() < 94) return false;
  uint32_t entries = uint32_t(be16(&d[92])) + 1;
  if (entries > 256 || d.size() - 94 < entries * 8) return false;
  for (uint32_t i = 0; i < entries; i++) {
    const uint8_t *e = &d[94 + 8 * i];
    // Entries carry their index in their first word, except in tables that list them in order.
    uint32_t index = be16(&d[90]) & 0x8000 ? i : be16(e) & 0xFF;
    f->palette[index][0] = e[6], f->palette[index][1] = e[4], f->palette[index][2] = e[2], f->palette[index][3] = 255;
  }
  return true;
}

void clear_frame(const Frame &out) {
  for (uint32_t y = 0; y < out.height; y++) {
    uint8_t *p = out.pixels + size_t(out.row_bytes) * y;
    std::memset(p, 0, size_t(out.width) * 4);
    if (!out.has_alpha)
      for (uint32_t x = 0; x < out.width; x++) p[4 * x + 3] = 255;
  }
}

bool draw_sample(const VideoFormat &f, const uint8_t *data, size_t size, const Frame &out,
                 std::vector<uint8_t> *scratch) {
  bool ok;
  if (f.format == fourcc("jpeg")) {
    ok = draw_jpeg(data, size, out, scratch);
  } else if (f.format == fourcc("png ")) {
    ok = draw_png(data, size, out);
  } else {
    clear_frame(out);
    ok = draw_raw(f, data, size, out);
  }
  if (!ok) clear_frame(out);
  return ok;
}

}  // namespace zuvo_qt
