/* VantDecodeFrame: the runs of a frame's video bit stream and the block writers.
 *
 * The writers are one template per output mode (8-bit or 16-bit pixels, plain or doubled
 * rows); a block row of four pixels is handled as one 32-bit word of palette indices, pixel 0
 * in its low byte, written with one store (8-bit) or mapped through the colour table into one
 * 64-bit store (16-bit). */
#include <algorithm>
#include <cstring>

#include "vantor/vant_frame.h"

namespace {

/* Byte j set to 0xFF where bit j of a mask nibble is set. */
constexpr uint32_t kExpand[16] = {
    0x00000000u, 0x000000FFu, 0x0000FF00u, 0x0000FFFFu, 0x00FF0000u, 0x00FF00FFu, 0x00FFFF00u, 0x00FFFFFFu,
    0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FFFFu, 0xFFFF0000u, 0xFFFF00FFu, 0xFFFFFF00u, 0xFFFFFFFFu};

/* Which groups of 16 blocks a frame drew. */
struct Dirty {
  uint8_t *groups;
  uint32_t total;   /* blocks in the frame */
  uint32_t passed;  /* blocks covered by the runs so far, at most total */
  uint32_t settled; /* blocks whose groups are written, a multiple of 16 */

  void run(uint32_t kind, uint32_t length) {
    passed = std::min(passed + length, total);
    if (settled > passed) return;
    const uint32_t from = settled / 16;
    const uint32_t end = kind == VANT_KIND_SKIP ? passed / 16 : (passed + 15) / 16;
    std::memset(groups + from, kind == VANT_KIND_SKIP ? 0 : 1, end - from);
    settled = end * 16;
  }
  /* Closes the groups: those not reached this frame were not drawn. */
  void finish(uint32_t group_count) { std::memset(groups + settled / 16, 0, group_count + 1 - settled / 16); }
};

template <class Px>
struct Pixels;

template <>
struct Pixels<uint8_t> {
  const uint16_t *colours;
  void row(uint8_t *p, uint32_t four) const { std::memcpy(p, &four, 4); }
  void fill(uint8_t *p, uint32_t colour, uint32_t count) const { std::memset(p, int(colour), count); }
};

template <>
struct Pixels<uint16_t> {
  const uint16_t *colours;
  void row(uint8_t *p, uint32_t four) const {
    const uint64_t v = uint64_t(colours[four & 255]) | uint64_t(colours[(four >> 8) & 255]) << 16 |
                       uint64_t(colours[(four >> 16) & 255]) << 32 | uint64_t(colours[four >> 24]) << 48;
    std::memcpy(p, &v, 8);
  }
  void fill(uint8_t *p, uint32_t colour, uint32_t count) const {
    const uint16_t c = colours[colour & 255];
    for (uint32_t i = 0; i < count; i++) std::memcpy(p + 2 * i, &c, 2);
  }
};

inline uint32_t rep4(uint32_t byte) { return byte * 0x01010101u; }
inline uint32_t pair_row(uint32_t v) { return (v & 0xFFu) * 0x0101u | (v >> 8 & 0xFFu) * 0x01010000u; }

template <class Px, bool Doubled>
class Writer {
 public:
  static constexpr uint32_t kRows = Doubled ? 8 : 4; /* output rows per block */
  static constexpr uint32_t kBlockBytes = 4 * sizeof(Px);

  Writer(const VantValueDecoder &d, VantBitReader &r, const VantDest &dest, const uint16_t *colours)
      : d_(d), r_(r), px_{colours}, s_(dest.row_step) {}

  /* Block row y (0..3) of the block at a. */
  void put(uint8_t *a, uint32_t y, uint32_t four) const {
    if (Doubled) {
      px_.row(a + ptrdiff_t(2 * y) * s_, four);
      px_.row(a + ptrdiff_t(2 * y + 1) * s_, four);
    } else {
      px_.row(a + ptrdiff_t(y) * s_, four);
    }
  }

  void mono(uint8_t *a, uint32_t blocks) {
    for (; blocks; blocks--, a += kBlockBytes) {
      const uint32_t pair = VantDecodeValue(&d_, VANT_TREE_MONO_COLOUR, &r_);
      const uint32_t mask = VantDecodeValue(&d_, VANT_TREE_MONO_MAP, &r_);
      const uint32_t ca = rep4(pair & 0xFFu), diff = ca ^ rep4(pair >> 8 & 0xFFu);
      for (uint32_t y = 0; y < 4; y++) put(a, y, ca ^ (diff & kExpand[mask >> (4 * y) & 15u]));
    }
  }

  void full(uint8_t *a, uint32_t blocks) {
    for (; blocks; blocks--, a += kBlockBytes)
      for (uint32_t y = 0; y < 4; y++) put(a, y, full_row());
  }

  void full_double(uint8_t *a, uint32_t blocks) {
    for (; blocks; blocks--, a += kBlockBytes) {
      const uint32_t top = pair_row(value()), bottom = pair_row(value());
      put(a, 0, top);
      put(a, 1, top);
      put(a, 2, bottom);
      put(a, 3, bottom);
    }
  }

  void full_half(uint8_t *a, uint32_t blocks) {
    for (; blocks; blocks--, a += kBlockBytes) {
      const uint32_t top = full_row(), bottom = full_row();
      put(a, 0, top);
      put(a, 1, top);
      put(a, 2, bottom);
      put(a, 3, bottom);
    }
  }

  void solid(uint8_t *a, uint32_t blocks, uint32_t colour) const {
    for (uint32_t k = 0; k < kRows; k++) px_.fill(a + ptrdiff_t(k) * s_, colour, 4 * blocks);
  }

 private:
  uint32_t value() { return VantDecodeValue(&d_, VANT_TREE_FULL, &r_); }
  /* Two full-tree values: the first gives pixels 2 and 3, the second pixels 0 and 1. */
  uint32_t full_row() {
    const uint32_t first = value();
    return value() | first << 16;
  }

  const VantValueDecoder &d_;
  VantBitReader &r_;
  Pixels<Px> px_;
  ptrdiff_t s_;
};

enum FullMode { kPlain, kDouble, kHalf };

template <class Px, bool Doubled>
int draw(const VantValueDecoder &d, VantBitReader &r, VantDest &dest, const uint16_t *colours, bool vrx4,
         Dirty &dirty) {
  Writer<Px, Doubled> w(d, r, dest, colours);
  const uint32_t per_row = dest.blocks_per_row;
  const ptrdiff_t block_row_step = dest.row_step * ptrdiff_t(Writer<Px, Doubled>::kRows);
  uint8_t *row = dest.first_pixel;
  uint32_t bx = 0, rows_left = dest.block_rows;
  const bool mono_ok = d.tree[VANT_TREE_MONO_MAP].present && d.tree[VANT_TREE_MONO_COLOUR].present;
  const bool full_ok = d.tree[VANT_TREE_FULL].present != 0;
  if (!d.tree[VANT_TREE_TYPE].present) return -1;
  for (;;) {
    if (VantBitsOverrun(&r)) return -1;
    const uint32_t v = VantDecodeValue(&d, VANT_TREE_TYPE, &r);
    const uint32_t kind = v & 3u;
    uint32_t run = VantRun[(v >> 2) & 63u];
    dirty.run(kind, run);
    if ((kind == VANT_KIND_MONO && !mono_ok) || (kind == VANT_KIND_FULL && !full_ok)) return -1;
    FullMode mode = kPlain;
    if (kind == VANT_KIND_FULL && vrx4)
      mode = VantBitsGetBit(&r) ? kDouble : VantBitsGetBit(&r) ? kHalf : kPlain;
    while (run) {
      const uint32_t span = std::min(run, per_row - bx);
      uint8_t *a = row + ptrdiff_t(bx) * ptrdiff_t(4 * sizeof(Px));
      switch (kind) {
        case VANT_KIND_MONO: w.mono(a, span); break;
        case VANT_KIND_FULL:
          if (mode == kPlain) w.full(a, span);
          else if (mode == kDouble) w.full_double(a, span);
          else w.full_half(a, span);
          break;
        case VANT_KIND_SKIP: break;
        default: w.solid(a, span, v >> 8); break;
      }
      run -= span;
      bx += span;
      if (bx == per_row) {
        if (--rows_left == 0) return VantBitsOverrun(&r) ? -1 : 0;
        bx = 0;
        row += block_row_step;
      }
    }
  }
}

}  // namespace

int VantDecodeFrame(const uint8_t *stream, size_t bytes, VantTrees *trees, VantDest *dest) {
  VantValueDecoder d;
  VantTreesStart(trees, &d);
  VantBitReader r;
  VantBitsInit(&r, stream, bytes);
  dest->dirty_iter.done = dest->dirty_iter.continuing = dest->dirty_iter.started = 0;
  dest->dirty_iter.x = dest->dirty_iter.y = 0;
  Dirty dirty{dest->groups, dest->blocks_per_row * dest->block_rows, 0, 0};
  uint16_t colours[256];
  std::memcpy(colours, dest->colours, sizeof colours);
  const bool vrx4 = (dest->mode & VANT_MODE_VRX4) != 0;
  const bool sixteen = (dest->mode & VANT_MODE_16BIT) != 0;
  int result;
  if (sixteen)
    result = dest->doubled ? draw<uint16_t, true>(d, r, *dest, colours, vrx4, dirty)
                           : draw<uint16_t, false>(d, r, *dest, colours, vrx4, dirty);
  else
    result = dest->doubled ? draw<uint8_t, true>(d, r, *dest, colours, vrx4, dirty)
                           : draw<uint8_t, false>(d, r, *dest, colours, vrx4, dirty);
  dirty.finish(dest->group_count);
  return result;
}
