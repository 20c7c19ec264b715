// The blit driver: walks a rectangle (or the changed 16x16 blocks of one) a pair of rows at a
// time and hands each pair to one blitter family's span kernels and main loops.
#include "display/yuv_blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_cpu.h"
#include "display/yuv_blit_state.h"
#include "display/yuv_tables.h"
#include "platform/clock/clock.h"

__thread YUVBlitCursor yuv_cursor __attribute__((tls_model("initial-exec")));
__thread YUVBlitState yuv_state __attribute__((tls_model("initial-exec")));

namespace {

bool tables_swapped = false;  // the process-wide chroma tables are held exchanged

uint32_t tsc32() { return uint32_t(zuvo_tsc()); }

// The timing words are process-wide: conversions of one family and path on two threads may
// read and write them at once (an update can then be lost, which only delays a choice).
uint32_t load_word(const uint32_t *w) { return __atomic_load_n(w, __ATOMIC_RELAXED); }
void store_word(uint32_t *w, uint32_t v) { __atomic_store_n(w, v, __ATOMIC_RELAXED); }

// ---- Temporary line pair ------------------------------------------------------------

// The calling thread's pair; freed by YUV_free_temp_lines or when the thread ends.
struct TempLines {
  uint8_t *base = nullptr, *line1 = nullptr;
  uint32_t capacity = 0;
  void release() {
    utilfree(base);
    base = line1 = nullptr;
    capacity = 0;
  }
  ~TempLines() { release(); }
};
thread_local TempLines temp;

void temp_lines(uint32_t bytes) {
  uint32_t line = (bytes + 31u) & ~31u;
  if (temp.capacity >= 2u * line && temp.base) {
    temp.line1 = temp.base + line;
    return;
  }
  temp.release();
  temp.base = yuv_state.temp_refused ? nullptr : static_cast<uint8_t *>(utilmalloc(2u * line));
  temp.capacity = temp.base ? 2u * line : 0;
  temp.line1 = temp.base ? temp.base + line : nullptr;
}

// ---- Doubled-line strategies ------------------------------------------------------------

void run_twice(YUVMainLoop real, uint32_t units) {
  YUVBlitCursor start = yuv_cursor;
  real(units);
  uint8_t *end0 = yuv_cursor.dst0, *end1 = yuv_cursor.dst1;
  yuv_cursor = start;
  yuv_cursor.dst0 = start.dst0 + start.pitch;
  yuv_cursor.dst1 = start.dst1 + start.pitch;
  real(units);
  yuv_cursor.dst0 = end0;
  yuv_cursor.dst1 = end1;
}

void run_copy(YUVMainLoop real, uint32_t units) {
  if (!temp.base) {  // no temporary lines: produce the doubled lines by converting twice
    run_twice(real, units);
    return;
  }
  uint8_t *d0 = yuv_cursor.dst0, *d1 = yuv_cursor.dst1;
  const uint32_t pitch = yuv_cursor.pitch;
  yuv_cursor.dst0 = temp.base;
  yuv_cursor.dst1 = temp.line1;
  real(units);
  const size_t bytes = size_t(yuv_cursor.dst0 - temp.base);
  std::memcpy(d0, temp.base, bytes);
  std::memcpy(d0 + pitch, temp.base, bytes);
  std::memcpy(d1, temp.line1, bytes);
  std::memcpy(d1 + pitch, temp.line1, bytes);
  yuv_cursor.dst0 = d0 + bytes;
  yuv_cursor.dst1 = d1 + bytes;
}

void twice_even(uint32_t n) { run_twice(yuv_state.real_even, n); }
void twice_odd(uint32_t n) { run_twice(yuv_state.real_odd, n); }
void copy_even(uint32_t n) { run_copy(yuv_state.real_even, n); }
void copy_odd(uint32_t n) { run_copy(yuv_state.real_odd, n); }

void use_strategy(bool copy) {
  yuv_state.main_even = copy ? copy_even : twice_even;
  yuv_state.main_odd = copy ? copy_odd : twice_odd;
}

void decide(uint32_t elapsed) {
  uint32_t w = load_word(yuv_state.doubled_word);
  if (w & 2u) {  // convert-twice was measured; copy is next
    store_word(yuv_state.doubled_word, (w & 0xFDu) | (elapsed << 8));
    return;
  }
  const uint32_t c = (w >> 2) & 63u, t = w >> 8;
  if (elapsed < t) {
    w = c == 0 ? 3u : (((c - 1) << 2) | 2u);
  } else {
    w = c == 63 ? 1u : ((((c + 1) << 2) & 0xFCu) | 2u);
  }
  store_word(yuv_state.doubled_word, w);
  if (w & 1u) {
    yuv_state.doubled_measuring = false;
    use_strategy((w & 2u) != 0);
  }
}

void run_timed(YUVMainLoop real, uint32_t units) {
  const bool twice = (load_word(yuv_state.doubled_word) & 2u) != 0;
  const uint32_t t0 = tsc32();
  if (twice) run_twice(real, units);
  else run_copy(real, units);
  decide(tsc32() - t0);
}

void timed_even(uint32_t n) { run_timed(yuv_state.real_even, n); }
void timed_odd(uint32_t n) { run_timed(yuv_state.real_odd, n); }

void choose(uint32_t *word, uint32_t height) {
  yuv_state.doubled_word = word;
  if (yuv_tsc_state != 1) {
    use_strategy(true);
    return;
  }
  uint32_t w = load_word(word);
  if (w == 0 || ((w & 1u) && w > 0x2000u)) w = 0x82u;
  if (!(w & 1u)) {
    // Undecided: measure, carrying on from where the last conversion stopped.
    store_word(word, w);
    yuv_state.doubled_measuring = true;
    yuv_state.main_even = timed_even;
    yuv_state.main_odd = timed_odd;
    return;
  }
  w += 4u * height;
  store_word(word, w);
  use_strategy((w & 2u) != 0);
}

// ---- Chroma swap --------------------------------------------------------------------------

void swap_tables() {
  YUVTables &t = yuv_tables;
  std::swap(t.RedFromV, t.BlueFromU);
  std::swap(t.GreenFromV, t.GreenFromU);
  std::swap(t.RedFromV2, t.BlueFromU2);
  std::swap(t.GreenFromV2, t.GreenFromU2);
  std::swap(t.CoefRedFromV, t.CoefBlueFromU);
  std::swap(t.CoefGreenFromV, t.CoefGreenFromU);
}

// ---- Leads --------------------------------------------------------------------------------

void lead_end(uint32_t &w) {
  if (!(w & 4u)) return;
  const uint32_t elapsed = tsc32() - yuv_state.lead_start;
  if (w & 2u) {  // the parity lead was measured
    const uint32_t c = (w >> 3) & 31u, t = w >> 8;
    if (elapsed < t) w = c == 0 ? 3u : ((c - 1) << 3);
    else w = c == 31 ? 1u : (((c + 1) << 3) & 0xF8u);
  } else {  // the alignment lead was measured; the parity lead is next
    w = (elapsed << 8) | (w & 0xF9u) | 2u;
  }
}

}  // namespace

extern "C" void YUV_free_temp_lines(void) { temp.release(); }

extern "C" uint32_t YUV_blit_setup(YUVBlitFamily *family, uint32_t flags, uint32_t height,
                                   uint32_t width, uint32_t *pitch) {
  yuv_cursor.pitch = *pitch;
  yuv_state.doubled_measuring = false;
  const bool want_swap = (flags & ZUVO_CONV_CHROMA_SWAP) != 0;
  if (want_swap != tables_swapped) {
    swap_tables();
    tables_swapped = want_swap;
  }
  // The loops of the level that the flags allow; the words below keep one choice for the
  // portable loops and one for the SIMD ones.
  const int level = ZuvoCpuLevel(ZuvoCpuFlagsFor(flags));
  const uint32_t mmx = level != ZUVO_CPU_LEVEL_PORTABLE ? 1u : 0u;
  const YUVBlitLoop *side = family->loops[level];
  const uint32_t grey = (flags & ZUVO_CONV_GREY) ? 1u : 0u;
  const uint32_t bpp = family->bytes_per_pixel;
  const uint32_t mode = ZUVO_CONV_MODE(flags);
  const uint32_t sub = (grey << 1) | mmx;
  const YUVBlitLoop *even, *odd;
  uint32_t skip;
  bool doubled = false, wide = false;
  switch (mode) {
    case 1:
    case 4:
      wide = mode == 4;
      doubled = true;
      temp_lines((wide ? 2u : 1u) * width * bpp);
      *pitch *= 2;
      break;
    case 3:
    case 5: wide = true; break;
    default: break;
  }
  skip = *pitch - (wide ? 2u : 1u) * width * bpp;
  if (wide) {
    even = grey ? &side[YUV_LOOP_GREY_WIDE] : &side[YUV_LOOP_WIDE_EVEN];
    odd = grey ? &side[YUV_LOOP_GREY_WIDE] : &side[YUV_LOOP_WIDE_ODD];
  } else {
    even = grey ? &side[YUV_LOOP_GREY] : &side[YUV_LOOP_COLOUR_EVEN];
    odd = grey ? &side[YUV_LOOP_GREY] : &side[YUV_LOOP_COLOUR_ODD];
  }
  const uint32_t first = YUV_SPAN_INDEX(doubled ? 1u : 0u, wide ? 1u : 0u, grey, 0u);
  yuv_state.span_one = family->span[first];
  yuv_state.span_two = family->span[first + 1];
  yuv_state.real_even = even->loop;
  yuv_state.real_odd = odd->loop;
  yuv_state.main_even = even->loop;
  yuv_state.main_odd = odd->loop;
  const YUVRowsLoop *rows = doubled ? nullptr : family->rows[level];
  yuv_state.rows_even = rows ? rows[even - side] : nullptr;
  yuv_state.rows_odd = rows ? rows[odd - side] : nullptr;
  yuv_state.bpp = bpp;
  if (doubled) choose(&family->strategy[(wide ? 4u : 0u) + sub], height);
  yuv_state.lead_word = &family->strategy[8u + (wide ? 4u : 0u) + sub];
  yuv_state.group_mask = (1u << std::max(even->group_log2, odd->group_log2)) - 1u;
  return skip;
}

namespace {

// The rows of the current row (pair): destination, luma, alpha (null without an alpha plane)
// and the chroma rows at the rectangle's first chroma sample.
struct Walk {
  uint8_t *drow;
  const uint8_t *yrow, *arow, *urow, *vrow;
  size_t dpitch, ypitch, cpitch;
};

// The cursor's pointer pairs are written as 16-byte pieces: the RGB families' main loops read
// them back in such pieces (a wide load of data from several narrower stores cannot be served
// from those stores: it waits until they reach the cache, a stall on every call).  Runs of one
// or two blocks (the change map) convert about 10 % faster so.
typedef uintptr_t PointerPair __attribute__((vector_size(2 * sizeof(uintptr_t))));
static_assert(offsetof(YUVBlitCursor, dst1) == 1 * sizeof(void *) && offsetof(YUVBlitCursor, y0) == 2 * sizeof(void *) &&
                  offsetof(YUVBlitCursor, u) == 4 * sizeof(void *) && offsetof(YUVBlitCursor, v) == 5 * sizeof(void *) &&
                  offsetof(YUVBlitCursor, a1) == 7 * sizeof(void *),
              "the cursor's pointers in the pairs that place() writes");

// Families whose main loops take the rows one word each (cursor_words) get them as words: a
// word load of a word store is served at once, of part of a 16-byte store only after a delay.
void place(const Walk &w, bool words) {
  if (words) {
    YUVBlitCursor &c = yuv_cursor;
    c.dst0 = w.drow;
    c.dst1 = w.drow + w.dpitch;
    c.y0 = w.yrow;
    c.y1 = w.yrow + w.ypitch;
    c.u = w.urow;
    c.v = w.vrow;
    c.a0 = w.arow;
    c.a1 = w.arow ? w.arow + w.ypitch : nullptr;
    return;
  }
  auto at = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
  const PointerPair pairs[4] = {PointerPair{at(w.drow), at(w.drow + w.dpitch)},
                                PointerPair{at(w.yrow), at(w.yrow + w.ypitch)}, PointerPair{at(w.urow), at(w.vrow)},
                                PointerPair{at(w.arow), w.arow ? at(w.arow + w.ypitch) : 0}};
  std::memcpy(&yuv_cursor, pairs, sizeof pairs);
}

// One row down, or a row pair down (rows = 2); the chroma rows move one row either way.
void down(Walk &w, size_t rows) {
  w.drow += rows * w.dpitch;
  w.yrow += rows * w.ypitch;
  if (w.arow) w.arow += rows * w.ypitch;
  w.urow += w.cpitch;
  w.vrow += w.cpitch;
}

// The walk's next pairs through a several-pair loop; the walk then stands below them.
void convert_pairs(YUVRowsLoop rows, Walk &w, uint32_t units, uint32_t pairs) {
  const YUVRowPairs r = {w.drow, w.yrow, w.urow, w.vrow, w.dpitch, w.ypitch, w.cpitch, units, pairs};
  rows(&r);
  w.drow += 2 * pairs * w.dpitch;
  w.yrow += 2 * pairs * w.ypitch;
  if (w.arow) w.arow += 2 * pairs * w.ypitch;
  w.urow += pairs * w.cpitch;
  w.vrow += pairs * w.cpitch;
}

// Source rows, chroma rows and the destination row of (sx, sy); flags already applied.
Walk start_walk(uint8_t *drow, uint32_t dpitch, const uint8_t *planes, uint32_t sx, uint32_t sy,
                uint32_t ypitch, uint32_t plane_height, const uint8_t *alpha, uint32_t flags) {
  Walk w;
  w.drow = drow;
  w.dpitch = dpitch;
  w.ypitch = ypitch;
  w.cpitch = ypitch / 2;
  w.yrow = planes + size_t(sy) * ypitch + sx;
  w.arow = alpha ? alpha + size_t(sy) * ypitch + sx : nullptr;
  const uint8_t *first = planes + size_t(plane_height) * ypitch;
  const uint8_t *second = first + size_t(plane_height / 2) * w.cpitch;
  if (flags & ZUVO_CONV_CHROMA_SWAP) std::swap(first, second);
  w.vrow = first + size_t(sy / 2) * w.cpitch + sx / 2;
  w.urow = second + size_t(sy / 2) * w.cpitch + sx / 2;
  if ((flags & ZUVO_CONV_ALPHA_AS_GREY) && alpha) std::swap(w.yrow, w.arow);
  return w;
}

// Lines the base up on 4 bytes for 2- and 3-byte pixels, moving destination x to match.
void align_base(uint8_t *&dst, uint32_t &dx, uint32_t bpp) {
  const uint32_t mis = uint32_t(reinterpret_cast<uintptr_t>(dst) & 3u);
  if (bpp == 2 && mis == 2) {
    dst -= 2;
    dx += 1;
  } else if (bpp == 3 && mis != 0) {
    const uint32_t back = 4u - mis;  // 3 bytes past: one pixel back, 2: two, 1: three
    dst -= 3u * back;
    dx += back;
  }
}

}  // namespace

extern "C" void YUV_blit_rect(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                              const uint8_t *planes, uint32_t sx, uint32_t sy, uint32_t width,
                              uint32_t height, uint32_t ypitch, uint32_t plane_height,
                              const uint8_t *alpha, uint32_t flags, YUVBlitFamily *family) {
  const uint32_t mode = ZUVO_CONV_MODE(flags);
  const uint32_t bpp = family->bytes_per_pixel;
  const bool words = family->cursor_words != 0;
  align_base(dst, dx, bpp);
  // Destination y is a destination row in every mode.
  uint8_t *row0 = dst + size_t(dy) * pitch + size_t(dx) * bpp;
  if (mode == 6) {  // every other source row onto every other destination row
    sy >>= 1;
    height >>= 1;
    plane_height >>= 1;
    ypitch *= 2;
  }
  if (width == 0 || height == 0) return;
  // Modes 2, 5 and 6 write every other destination row.
  if (mode == 2 || mode == 5 || mode == 6) pitch *= 2;
  YUV_blit_setup(family, flags, height, width, &pitch);
  Walk w = start_walk(row0, pitch, planes, sx, sy, ypitch, plane_height, alpha, flags);

  const uint32_t last = sy + height - 1;
  uint32_t row = sy;
  if (row & 1u) {
    place(w, words);
    yuv_state.span_one(sx, width);
    down(w, 1);
    ++row;
  }
  const uint32_t align_lead = std::min((0u - dx) & 3u, width);
  const uint32_t parity_lead = std::min(sx & 1u, width);

  // The lead word, held here for the whole rectangle and stored at its end.
  uint32_t lw = load_word(yuv_state.lead_word);
  if (lw & 1u) {
    if (lw > 0x2000u) lw = 0x80u;
    else lw += 4u * height;
  } else if (lw == 0) {
    lw = 0x80u;
  }

  YUVBlitState &st = yuv_state;
  if (yuv_tsc_state != 1 || align_lead == parity_lead || (lw & 1u)) {
    // No lead to measure: the same split for every row pair.  The main-loop slot is read
    // for each pair, as a doubled-line strategy may replace itself once it has chosen.
    const uint32_t lead = (yuv_tsc_state == 1 && (lw & 2u)) ? parity_lead : align_lead;
    const uint32_t x = sx + lead, remaining = width - lead;
    const uint32_t units = (remaining & ~st.group_mask) / 4u, tail = remaining - 4u * units;
    const YUVSpanKernel span_two = st.span_two;
    YUVMainLoop *const slot = (x & 1u) ? &st.main_odd : &st.main_even;
    const YUVRowsLoop rows = (x & 1u) ? st.rows_odd : st.rows_even;
    if (rows && units && !lead && !tail && row < last) {  // the pairs in one call
      const uint32_t pairs = (last - row + 1) / 2;
      convert_pairs(rows, w, units, pairs);
      row += 2 * pairs;
    }
    for (; row < last; row += 2) {
      place(w, words);
      if (lead) span_two(lead, sx);
      if (units) (*slot)(units);
      if (tail) span_two(tail, x + 4u * units);
      down(w, 2);
    }
  }
  while (row < last) {
    place(w, words);
    uint32_t lead = align_lead;
    if (yuv_tsc_state == 1) {
      lead = (lw & 2u) ? parity_lead : align_lead;
      if (!st.doubled_measuring && align_lead != parity_lead && !(lw & 1u)) {
        lw |= 4u;
        st.lead_start = tsc32();
      }
    }
    uint32_t x = sx, remaining = width;
    if (lead) {
      x = st.span_two(lead, sx);
      remaining = width - lead;
    }
    const uint32_t units = (remaining & ~st.group_mask) / 4u;
    const uint32_t tail = remaining - 4u * units;
    if (units) ((x & 1u) ? st.main_odd : st.main_even)(units);
    if (tail) st.span_two(tail, x + 4u * units);
    lead_end(lw);
    down(w, 2);
    row += 2;
  }
  if (row == last) {
    place(w, words);
    yuv_state.span_one(sx, width);
  }
  store_word(yuv_state.lead_word, lw);
}

extern "C" void YUV_blit_rect_dirty(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                                    const uint8_t *map, uint32_t map_pitch,
                                    const uint8_t *planes, uint32_t sx, uint32_t sy,
                                    uint32_t width, uint32_t height, uint32_t ypitch,
                                    uint32_t plane_height, const uint8_t *alpha, uint32_t flags,
                                    YUVBlitFamily *family) {
  const uint32_t mode = ZUVO_CONV_MODE(flags);
  const bool half = mode == 6;
  const uint32_t caller_pitch = pitch, caller_height = height;
  uint32_t bsy = sy, bheight = height, bplane_height = plane_height, bypitch = ypitch;
  uint32_t map_step = map_pitch;
  if (half) {
    bsy >>= 1;
    bheight >>= 1;
    bplane_height >>= 1;
    bypitch *= 2;
    map_step *= 2;
  }
  const uint32_t bpp = family->bytes_per_pixel;
  const bool wide = mode == 3 || mode == 4 || mode == 5;
  const bool tall = mode == 1 || mode == 2 || mode == 4 || mode == 5;
  const uint32_t blocks_x = width / 16, blocks_y = bheight / 16;

  if (blocks_x && blocks_y) {
    uint8_t *row0 = dst + size_t(dy) * pitch + size_t(dx) * bpp;
    if (mode == 2 || mode == 5 || mode == 6) pitch *= 2;
    YUV_blit_setup(family, flags, 16, 32, &pitch);
    const Walk base = start_walk(row0, pitch, planes, sx, bsy, bypitch, bplane_height, alpha, flags);
    const bool words = family->cursor_words != 0;
    const uint8_t *map_row = map + size_t(sy / 16) * map_pitch + sx / 16;
    const uint32_t block_bytes = 16u * bpp * (wide ? 2u : 1u);
    auto changed = [&](uint32_t bx) {
      return map_row[bx] != 0 || (half && map_row[bx + map_pitch] != 0);
    };
    auto run = [&](uint32_t by, uint32_t bx, uint32_t blocks) {
      const YUVBlitCursor saved = yuv_cursor;
      Walk w = base;
      w.drow += size_t(by) * 16 * w.dpitch + size_t(bx) * block_bytes;
      w.yrow += size_t(by) * 16 * w.ypitch + bx * 16;
      if (w.arow) w.arow += size_t(by) * 16 * w.ypitch + bx * 16;
      w.vrow += size_t(by) * 8 * w.cpitch + bx * 8;
      w.urow += size_t(by) * 8 * w.cpitch + bx * 8;
      if (yuv_state.rows_even) {
        convert_pairs(yuv_state.rows_even, w, 4u * blocks, 8);
      } else {
        for (int k = 0; k < 8; ++k) {
          place(w, words);
          yuv_state.main_even(4u * blocks);
          down(w, 2);
        }
      }
      yuv_cursor = saved;
    };
    for (uint32_t by = 0; by < blocks_y; ++by, map_row += map_step) {
      uint32_t bx = 0;
      for (; bx + 2 <= blocks_x; bx += 2) {
        const bool left = changed(bx), right = changed(bx + 1);
        if (left && right) run(by, bx, 2);
        else if (left) run(by, bx, 1);
        else if (right) run(by, bx + 1, 1);
      }
      if (bx < blocks_x && changed(bx)) run(by, bx, 1);
    }
  }
  // The partial right columns (all rows) and the rows below the last whole block row.
  const uint32_t done_x = blocks_x * 16, done_y = blocks_y * 16 * (half ? 2u : 1u);
  if (width > done_x)
    YUV_blit_rect(dst, dx + done_x * (wide ? 2u : 1u), dy, caller_pitch, planes, sx + done_x, sy,
                  width - done_x, caller_height, ypitch, plane_height, alpha, flags, family);
  if (caller_height > done_y && done_x)
    YUV_blit_rect(dst, dx, dy + done_y * (tall ? 2u : 1u), caller_pitch, planes, sx, sy + done_y,
                  done_x, caller_height - done_y, ypitch, plane_height, alpha, flags, family);
}
