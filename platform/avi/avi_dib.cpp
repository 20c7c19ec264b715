#include "platform/avi/avi_dib.h"

#include <algorithm>
#include <cstring>

#include "platform/avi/avi_internal.h"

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

}  // namespace

bool describe_frame(const uint8_t *format, uint32_t size, bool have_jpeg, FrameFormat *f) {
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
  } else if (comp == ZUVO_FOURCC('M', 'J', 'P', 'G') && have_jpeg) {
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
  if (f.bits == 16) {
    t->table16.resize(65536 * 3);
    for (uint32_t p = 0; p < 65536; p++) {
      for (int c = 0; c < 3; c++) {
        uint32_t v = (p & f.masks[c]) >> t->shift[c];
        t->table16[3 * p + 2 - c] = t->scale[c][v & 0xFF];
      }
    }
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
    } else if (f.bits == 16) {
      const uint8_t *table = t.table16.data();
      for (uint32_t x = 0; x < w; x++, d += 3) memcpy(d, table + 3 * size_t(get16(s + 2 * x)), 3);
    } else if (f.bits == 32 && f.fields) {
      for (uint32_t x = 0; x < w; x++, d += 3) {
        uint32_t p = get32(s + 4 * x);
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

}  // namespace zuvo_avi
