#include "platform/avi/avi_dib.h"

#include <algorithm>
#include <cstring>

#include "platform/avi/avi_internal.h"
#include "platform/imagekit/imagekit.h"
#include "platform/imagekit/jpeg_memory.h"

namespace zuvo_avi {

namespace {

constexpr uint32_t kMaxSide = 32768;
constexpr uint64_t kMaxFrameBytes = 512ull << 20;

bool contiguous(uint32_t mask) {
  if (!mask) return false;
  uint32_t low = mask >> __builtin_ctz(mask);
  return (low & (low + 1)) == 0;
}

// An n-bit value widened to 8 bits by repeating its bits (so the largest value becomes 255).
uint8_t widen(uint32_t v, uint32_t n) {
  uint32_t r = 0, have = 0;
  while (have < 8) {
    r = (r << n) | v;
    have += n;
  }
  return uint8_t(r >> (have - 8));
}

// The field polarity of an AVI1 marker in front of the scan (0 when there is none).
uint32_t polarity(const uint8_t *jpeg, size_t size) {
  size_t pos = 2;
  while (pos + 4 <= size && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (jpeg[pos + 1] == 0xE0 && length >= 7 && pos + 9 <= size && !memcmp(jpeg + pos + 4, "AVI1", 4))
      return jpeg[pos + 8];
    pos += 2 + length;
  }
  return 0;
}

// Where a second image begins behind the first one's end marker, or 0.
size_t second_image(const uint8_t *data, size_t size) {
  for (size_t i = 2; i + 4 <= size; i++)
    if (data[i] == 0xFF && data[i + 1] == 0xD9 && data[i + 2] == 0xFF && data[i + 3] == 0xD8) return i + 2;
  return 0;
}

// The DQT and DHT segments in front of a JPEG's scan.
std::vector<uint8_t> tables_of(const uint8_t *jpeg, size_t size) {
  std::vector<uint8_t> out;
  size_t pos = 2;
  while (pos + 4 <= size && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (pos + 2 + length > size) break;
    if (jpeg[pos + 1] == 0xDB || jpeg[pos + 1] == 0xC4) out.insert(out.end(), jpeg + pos, jpeg + pos + 2 + length);
    pos += 2 + length;
  }
  return out;
}

// Two JPEG images, the second starting at split, woven into the frame: field line k (from the
// top) is frame line 2k + q.  Each field is decoded in place, as a bitmap of every other frame
// row holding the field lines that fall inside the frame.
bool decode_fields(const FrameFormat &f, const uint8_t *data, size_t size, size_t split,
                   const MjpegOut &out) {
  // The second field may leave out its tables: the first field's hold for it.
  std::vector<uint8_t> second(data + split, data + split + 2);
  std::vector<uint8_t> tables = tables_of(data, split);
  second.insert(second.end(), tables.begin(), tables.end());
  second.insert(second.end(), data + split + 2, data + size);
  const uint8_t *part[2] = {data, second.data()};
  size_t part_size[2] = {split, second.size()};
  // A first field marked as the bottom one (polarity 2 in its AVI1 marker) goes to the odd lines.
  uint32_t first_line = polarity(data, split) == 2 ? 1 : 0;
  for (uint32_t field = 0; field < 2; field++) {
    uint32_t q = field ^ first_line;
    uint32_t lines = (f.height - q + 1) / 2;
    uint8_t *bottom = out.bottom + int64_t(f.height + 1 - q - 2 * lines) * out.stride;
    if (jpegmemorydecode(part[field], part_size[field], bottom, int32_t(f.width), int32_t(lines),
                         out.bits, 2 * out.stride) != IMAGEKIT_OK)
      return false;
  }
  return true;
}

}  // namespace

bool describe_frame(const uint8_t *format, uint32_t size, FrameFormat *f) {
  if (size < 40) return false;
  int32_t w = int32_t(get32(format + 4)), h = int32_t(get32(format + 8));
  uint32_t bits = get16(format + 14), comp = get32(format + 16);
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  *f = FrameFormat{};
  f->width = uint32_t(w);
  f->height = uint32_t(h < 0 ? -h : h);
  f->top_down = h < 0;
  f->bits = bits;
  if (f->width > kMaxSide || f->height > kMaxSide) return false;
  if (comp == BI_RGB) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    f->kind = FrameKind::raw;
    if (bits == 16) {
      f->masks[0] = 0x7C00;
      f->masks[1] = 0x03E0;
      f->masks[2] = 0x001F;
      f->fields = true;
    }
  } else if (comp == BI_BITFIELDS) {
    if ((bits != 16 && bits != 32) || size < 52) return false;
    f->kind = FrameKind::raw;
    for (int c = 0; c < 3; c++) {
      f->masks[c] = get32(format + 40 + 4 * c);
      if (!contiguous(f->masks[c]) || (bits == 16 && f->masks[c] > 0xFFFF)) return false;
    }
    f->fields = true;
  } else if (comp == BI_RLE8 && bits == 8 && !f->top_down) {
    f->kind = FrameKind::rle8;
  } else if (comp == BI_RLE4 && bits == 4 && !f->top_down) {
    f->kind = FrameKind::rle4;
  } else if (comp == ZUVO_FOURCC('M', 'J', 'P', 'G')) {
    f->kind = FrameKind::jpeg;
    f->top_down = false;
  } else {
    return false;
  }
  f->src_stride = (uint64_t(f->width) * bits + 31) / 32 * 4;
  f->out_bits = f->kind == FrameKind::jpeg || f->fields || bits == 24 ? 24 : bits == 32 ? 32 : 8;
  uint64_t stride = (uint64_t(f->width) * f->out_bits + 31) / 32 * 4;
  if (stride * f->height > kMaxFrameBytes) return false;
  f->out_stride = uint32_t(stride);
  return true;
}

void build_field_tables(const FrameFormat &f, FieldTables *t) {
  if (!f.fields) return;
  for (int c = 0; c < 3; c++) {
    uint32_t m = f.masks[c], shift = uint32_t(__builtin_ctz(m)), n = uint32_t(__builtin_popcount(m));
    // Wider fields keep their top 8 bits; narrower ones are widened through the table.
    t->shift[c] = shift + (n > 8 ? n - 8 : 0);
    uint32_t used = std::min(n, 8u);
    for (uint32_t v = 0; v < 256; v++) t->scale[c][v] = v < (1u << used) ? widen(v, used) : 0;
  }
}

bool convert_raw(const FrameFormat &f, const FieldTables &t, const uint8_t *data, size_t size,
                 uint8_t *out) {
  if (f.src_stride * f.height > size) return false;
  const uint32_t w = f.width;
  for (uint32_t y = 0; y < f.height; y++) {
    const uint8_t *s = data + f.src_stride * (f.top_down ? f.height - 1 - y : y);
    uint8_t *d = out + uint64_t(f.out_stride) * y;
    if (f.bits == 1) {
      for (uint32_t x = 0; x < w; x++) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
    } else if (f.bits == 4) {
      for (uint32_t x = 0; x < w; x++) d[x] = (x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4;
    } else if ((f.bits == 16 || f.bits == 32) && f.fields) {
      const bool wide = f.bits == 32;
      for (uint32_t x = 0; x < w; x++, d += 3) {
        uint32_t p = wide ? get32(s + 4 * x) : get16(s + 2 * x);
        for (int c = 0; c < 3; c++) d[2 - c] = t.scale[c][((p & f.masks[c]) >> t.shift[c]) & 0xFF];
      }
    } else {
      memcpy(d, s, size_t(w) * f.bits / 8);
    }
  }
  return true;
}

bool decode_rle(const FrameFormat &f, const uint8_t *data, size_t size, uint8_t *out) {
  const bool four = f.kind == FrameKind::rle4;
  const uint8_t *p = data, *end = data + size;
  uint64_t x = 0, y = 0;
  auto put = [&](uint64_t px, uint8_t v) {
    if (px < f.width && y < f.height) out[y * f.out_stride + px] = v;
  };
  while (end - p >= 2 && y < f.height) {
    uint32_t n = p[0], c = p[1];
    p += 2;
    if (n) {
      for (uint32_t i = 0; i < n; i++) put(x + i, four ? ((i & 1) ? c & 15 : c >> 4) : uint8_t(c));
      x += n;
    } else if (c == 0) {
      x = 0;
      y++;
    } else if (c == 1) {
      return true;
    } else if (c == 2) {
      if (end - p < 2) return false;
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      size_t bytes = four ? (c + 1) / 2 : c;
      if (size_t(end - p) < bytes) return false;
      for (uint32_t i = 0; i < c; i++) put(x + i, four ? ((i & 1) ? p[i >> 1] & 15 : p[i >> 1] >> 4) : p[i]);
      x += c;
      p += bytes + (bytes & 1);
      if (p > end) p = end;
    }
  }
  return true;
}

int decode_mjpeg(const FrameFormat &f, const uint8_t *data, size_t size, const MjpegOut &out) {
  int32_t width, height, components;
  if (jpegmemoryinfo(data, size, &width, &height, &components) != IMAGEKIT_OK) return 0;
  uint32_t h = uint32_t(height);
  if (h < f.height && h * 2 >= f.height) {
    size_t split = second_image(data, size);
    if (split) return decode_fields(f, data, size, split, out) ? 1 : 0;
  }
  const int result = jpegmemorydecodesure(data, size, out.bottom, out.sure_bottom, int32_t(f.width),
                                          int32_t(f.height), out.bits, out.stride);
  return result < 0 ? 0 : result + 1;
}

}  // namespace zuvo_avi
