// The FLIC reader's chunk decoders.  Every write is cut at its row's end and every row index is
// checked against the buffer's rows, so damaged counts and skips cannot reach outside the
// buffer; every read consumes input, so no chunk loops without progress.
#include "media/readers/flic_chunks.h"

#include <cstring>

#include "media/flic_layout.h"

namespace flic_read {

namespace {

// Bounded reading of a chunk's data.  A read past the end yields 0 and clears ok.
struct Input {
  const uint8_t *p, *end;
  bool ok = true;

  uint32_t u8() {
    if (p < end) return *p++;
    ok = false;
    return 0;
  }
  int32_t s8() { return int8_t(u8()); }
  uint32_t u16() {
    if (end - p >= 2) {
      uint32_t v = flic::get16(p);
      p += 2;
      return v;
    }
    p = end;
    ok = false;
    return 0;
  }
  // The next n bytes when they all lie inside the data, else null; the position moves on.
  const uint8_t *take(uint32_t n) {
    if (uint32_t(end - p) >= n) {
      const uint8_t *at = p;
      p += n;
      return at;
    }
    p = end;
    return nullptr;
  }
};

// Copies n bytes to column x of a row of width bytes, cut at the row's end.
inline void put_bytes(uint8_t *row, uint32_t width, uint32_t x, const uint8_t *src, uint32_t n) {
  if (x >= width) return;
  memcpy(row + x, src, n < width - x ? n : width - x);
}

inline void fill_bytes(uint8_t *row, uint32_t width, uint32_t x, uint8_t v, uint32_t n) {
  if (x >= width) return;
  memset(row + x, v, n < width - x ? n : width - x);
}

// n copies of a two-byte word from column x, cut at the row's end.
void fill_words(uint8_t *row, uint32_t width, uint32_t x, const uint8_t word[2], uint32_t n) {
  if (x >= width) return;
  uint32_t bytes = 2 * n < width - x ? 2 * n : width - x;
  uint8_t *d = row + x;
  if (word[0] == word[1]) {
    memset(d, word[0], bytes);
    return;
  }
  for (uint32_t i = 0; i + 1 < bytes; i += 2) memcpy(d + i, word, 2);
  if (bytes & 1) d[bytes - 1] = word[0];
}

}  // namespace

void decode_color(const uint8_t *p, const uint8_t *end, uint8_t *palette, bool six_bit) {
  Input in{p, end};
  uint32_t packets = in.u16(), entry = 0;
  for (uint32_t k = 0; k < packets && in.ok && entry < 256; k++) {
    entry += in.u8();
    uint32_t count = in.u8();
    if (!in.ok) return;
    if (count == 0) count = 256;
    const uint8_t *src = in.take(3 * count);
    if (src) {
      uint32_t n = entry < 256 ? (count < 256 - entry ? count : 256 - entry) : 0;
      for (uint32_t i = 0; i < 3 * n; i++) {
        uint32_t v = src[i];
        palette[3 * entry + i] = six_bit ? uint8_t((v & 63) * 4 + (v & 63) / 16) : uint8_t(v);
      }
    }
    entry += count;
  }
}

void decode_delta_flc(const uint8_t *p, const uint8_t *end, const Canvas &c) {
  Input in{p, end};
  uint32_t lines = in.u16(), y = 0;
  for (uint32_t line = 0; line < lines && in.ok; line++) {
    uint32_t packets;
    for (;;) {
      if (y >= c.rows) return;
      uint32_t w = in.u16();
      if (!in.ok) return;
      if ((w & 0xC000) == 0xC000) {
        y += 0x10000 - w;  // skip lines
        continue;
      }
      if ((w & 0xC000) == 0x8000) {
        // The last pixel of an odd-width row.
        if (y < c.height) c.pixels[size_t(y) * c.pitch + c.width - 1] = uint8_t(w);
        packets = in.u16();
      } else {
        packets = w;
      }
      break;
    }
    uint8_t *row = c.pixels + size_t(y) * c.pitch;
    uint32_t x = 0;
    for (uint32_t k = 0; k < packets && in.ok; k++) {
      x += in.u8();
      int32_t count = in.s8();
      if (count > 0) {
        if (const uint8_t *src = in.take(2 * uint32_t(count))) put_bytes(row, c.pitch, x, src, 2 * uint32_t(count));
        x += 2 * uint32_t(count);
      } else if (count < 0) {
        if (const uint8_t *word = in.take(2)) fill_words(row, c.pitch, x, word, uint32_t(-count));
        x += 2 * uint32_t(-count);
      }
    }
    y++;
  }
}

void decode_delta_fli(const uint8_t *p, const uint8_t *end, const Canvas &c) {
  Input in{p, end};
  uint32_t y = in.u16(), lines = in.u16();
  for (uint32_t line = 0; line < lines && in.ok && y < c.rows; line++, y++) {
    uint8_t *row = c.pixels + size_t(y) * c.pitch;
    uint32_t packets = in.u8(), x = 0;
    for (uint32_t k = 0; k < packets && in.ok; k++) {
      x += in.u8();
      int32_t size = in.s8();
      if (size > 0) {
        if (const uint8_t *src = in.take(uint32_t(size))) put_bytes(row, c.pitch, x, src, uint32_t(size));
        x += uint32_t(size);
      } else if (size < 0) {
        uint32_t v = in.u8();
        if (in.ok) fill_bytes(row, c.pitch, x, uint8_t(v), uint32_t(-size));
        x += uint32_t(-size);
      }
    }
  }
}

void decode_black(const Canvas &c) {
  for (uint32_t y = 0; y < c.height; y++) memset(c.pixels + size_t(y) * c.pitch, 0, c.width);
}

void decode_byte_run(const uint8_t *p, const uint8_t *end, const Canvas &c) {
  Input in{p, end};
  for (uint32_t y = 0; y < c.height && in.ok; y++) {
    uint8_t *row = c.pixels + size_t(y) * c.pitch;
    in.u8();  // the packet count, which widths above 255 cannot hold, is not used
    uint32_t x = 0;
    while (x < c.width && in.ok) {
      int32_t count = in.s8();
      if (count > 0) {
        uint32_t v = in.u8();
        if (in.ok) fill_bytes(row, c.pitch, x, uint8_t(v), uint32_t(count));
        x += uint32_t(count);
      } else if (count < 0) {
        if (const uint8_t *src = in.take(uint32_t(-count))) put_bytes(row, c.pitch, x, src, uint32_t(-count));
        x += uint32_t(-count);
      }
    }
  }
}

void decode_copy(const uint8_t *p, const uint8_t *end, const Canvas &c) {
  Input in{p, end};
  for (uint32_t y = 0; y < c.height; y++) {
    const uint8_t *src = in.take(c.width);
    if (!src) return;
    memcpy(c.pixels + size_t(y) * c.pitch, src, c.width);
  }
}

}  // namespace flic_read
