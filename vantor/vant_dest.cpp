/* Destination descriptors, changed rectangles, 16-bit colour tables and the SIMD choice. */
#include <atomic>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "vantor/vant_frame.h"

// One group byte covers 16 blocks of 4x4 pixels, 256 pixels, plus slack. 320 by 200 gives 250 + 32
// = 282 bytes, above the 251 bytes that finish writes for its 250 groups.
uint32_t VantDirtySize(uint32_t width, uint32_t rows) { return width * rows / 256u + 32u; }

uint32_t VantDestRowsCovered(const VantDestSpec *spec) {
  // Doubled lines write each stored row twice; interlaced ones use every other row, so 200 stored
  // rows span 399.
  if (spec->line_mode == VANT_LINE_DOUBLED) return 2 * spec->stored_height;
  if (spec->line_mode == VANT_LINE_INTERLACED) return 2 * spec->stored_height - 1;
  return spec->stored_height;
}

VantDest *VantDestCreate(const VantDestSpec *spec) {
  const uint32_t p = (spec->pixel_mode & VANT_MODE_16BIT) ? 2 : 1;
  if (!spec->buffer || spec->width == 0 || spec->stored_height == 0 || spec->width % 4 || spec->stored_height % 4 ||
      spec->width > VANT_MAX_SIDE || spec->stored_height > VANT_MAX_SIDE)
    return nullptr;
  if (spec->pixel_mode != 0 && spec->pixel_mode != VANT_MODE_16BIT && spec->pixel_mode != (VANT_MODE_16BIT | VANT_MODE_565))
    return nullptr;
  if (spec->line_mode != 0 && spec->line_mode != VANT_LINE_INTERLACED && spec->line_mode != VANT_LINE_DOUBLED)
    return nullptr;
  /* The frame must lie inside the buffer. */
  if (uint64_t(spec->left) + spec->width > spec->pitch / p) return nullptr;
  const uint32_t covered = VantDestRowsCovered(spec);
  if (uint64_t(spec->top) + covered > spec->rows) return nullptr;

  const uint32_t groups_bytes = VantDirtySize(spec->width, spec->stored_height);
  // The group map lies right after the descriptor in the same block, so VantDestFree releases
  // both.
  auto *dest = static_cast<VantDest *>(utilmalloc(uint32_t(sizeof(VantDest)) + groups_bytes));
  if (!dest) return nullptr;
  std::memset(static_cast<void *>(dest), 0, sizeof(VantDest) + groups_bytes);
  dest->kind = 1;
  dest->doubled = spec->line_mode == VANT_LINE_DOUBLED;
  dest->mode = uint8_t(spec->pixel_mode | (spec->vrx4 ? VANT_MODE_VRX4 : 0));
  // A bottom-up buffer starts at row rows - top - 1 and steps backwards: 480 rows from top 0 start
  // at row 479.
  const uint32_t first_row = spec->bottom_up ? spec->rows - spec->top - 1 : spec->top;
  dest->first_pixel = spec->buffer + ptrdiff_t(first_row) * ptrdiff_t(spec->pitch) + ptrdiff_t(spec->left) * p;
  dest->blocks_per_row = spec->width / 4;
  dest->block_rows = spec->stored_height / 4;
  ptrdiff_t step = ptrdiff_t(spec->pitch) * (spec->line_mode == VANT_LINE_INTERLACED ? 2 : 1);
  dest->row_step = spec->bottom_up ? -step : step;
  dest->dirty_iter.width = spec->width;
  dest->dirty_iter.stored_height = spec->stored_height;
  // Rounded up: 4001 blocks need 251 groups.
  dest->group_count = (dest->blocks_per_row * dest->block_rows + 15) / 16;
  dest->groups = reinterpret_cast<uint8_t *>(dest + 1);
  return dest;
}

void VantDestFree(VantDest *dest) { utilfree(dest); }

int VantNextDirtyRect(VantDest *dest, uint32_t rect[4]) {
  VantDirtyIter &it = dest->dirty_iter;
  if (it.done) return 0;
  it.started = 1;
  const uint32_t per_row = dest->blocks_per_row, total = per_row * dest->block_rows;
  const uint8_t *groups = dest->groups;
  uint32_t pos = it.y * per_row + it.x;
  while (pos < total && !groups[pos / 16]) pos = (pos / 16 + 1) * 16;
  if (pos >= total) {
    it.done = 1;
    return 0;
  }
  const uint32_t start = pos, row_end = (start / per_row + 1) * per_row;
  while (pos < row_end && groups[pos / 16]) pos = (pos / 16 + 1) * 16;
  // A rectangle never passes its block row. With 20 blocks a row and groups 0 and 1 drawn, the
  // first call gives 0,0,80,4 and the next 0,4,48,4.
  if (pos > row_end) pos = row_end;
  rect[0] = start % per_row * 4;
  rect[1] = start / per_row * 4;
  rect[2] = (pos - start) * 4;
  rect[3] = 4;
  it.x = pos % per_row;
  it.y = pos / per_row;
  it.continuing = pos % 16 != 0; /* the group goes on in the next block row */
  return 1;
}

void VantPalTo555(uint16_t table[256], const uint8_t palette[768]) {
  for (int i = 0; i < 256; i++) {
    const uint8_t *c = palette + 3 * i;
    // Each channel keeps its top five bits, the first byte highest: 255,128,0 gives 0x7E00.
    table[i] = uint16_t((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3);
  }
}

void VantPalTo565(uint16_t table[256], const uint8_t palette[768]) {
  for (int i = 0; i < 256; i++) {
    const uint8_t *c = palette + 3 * i;
    // Green keeps six bits here: 255,128,0 gives 0xFC00.
    table[i] = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
  }
}

namespace {
std::atomic<int> g_detected{0}, g_present{0}, g_forbidden{0};

int processor_has_simd() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse2") ? 1 : 0;
#else
  return 0;
#endif
}
}  // namespace

int VantDetectMMX(void) {
  if (!g_detected.load()) {
    g_present = processor_has_simd();
    g_detected = 1;
  }
  // The processor is tested once; 2 means SIMD is present and not forbidden, 1 otherwise.
  return g_present.load() && !g_forbidden.load() ? 2 : 1;
}

int VantChooseMMX(int choice) {
  // 0 forbids SIMD, 1 allows it, and other values leave the setting; the result tells whether it
  // will be used.
  if (choice == 0) g_forbidden = 1;
  else if (choice == 1) g_forbidden = 0;
  return VantDetectMMX() == 2;
}
