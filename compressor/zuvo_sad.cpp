/*
 * Portable kernels for sums of absolute differences over 8-byte rows and 64-byte blocks, plus a
 * 2x2 halving filter, all gathered into one ZuvoSadDsp table. ZuvoSadDspInit first puts every
 * portable kernel in, then on x86 builds lets the SSE2 and then the AVX2 setup overwrite the
 * entries they provide, so the last level that sets an entry wins. ZuvoSadDspGet keeps the filled
 * tables in a function-local static, and each plain wrapper looks one up from ZuvoCpuFlags() on
 * every call. The residue, load and store helpers work directly and do not go through the table.
 */
#include "compressor/zuvo_sad.h"

#include <string.h>

#include <algorithm>

#include "compressor/zuvo_motion.h"
#include "decoder/zuvo_cpu.h"

namespace {

uint32_t sad8(const uint8_t *a, const uint8_t *b) {
  uint32_t s = 0;
  // Subtracting the smaller byte from the larger keeps the unsigned difference from wrapping; a
  // row sums to at most 8 * 255 = 2040.
  for (int i = 0; i < 8; i++) s += (uint32_t)(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return s;
}

uint32_t block_sad(const uint8_t *a, const uint8_t *b) {
  uint32_t s = 0;
  // The block is packed, so each row starts 8 bytes after the last; the total is at most 64 * 255
  // = 16320.
  for (int i = 0; i < 64; i += 8) s += sad8(a + i, b + i);
  return s;
}

uint32_t block_sad_value(const uint8_t *block, uint8_t value) {
  uint32_t s = 0;
  for (int i = 0; i < 64; i++) s += (uint32_t)(block[i] > value ? block[i] - value : value - block[i]);
  return s;
}

uint32_t block_sad_plane(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit) {
  uint32_t s = 0;
  for (int r = 0; r < 8; r++) {
    // a steps 8 bytes per row and b steps pitch. The limit is checked only after whole rows, so
    // the result can pass it: with limit 100 and row sums 60 then 50, the loop returns 110 after
    // two rows.
    s += sad8(a + 8 * r, b + (size_t)pitch * r);
    if (s > limit) break;
  }
  return s;
}

uint32_t quad_sad(const uint8_t *block, const uint8_t *four) {
  uint32_t sum = 0;
  // Four full sums reach at most 4 * 16320 = 65280.
  for (int k = 0; k < 4; k++) sum += block_sad(block, four + 64 * k);
  return sum;
}

uint32_t doubled_sad(const uint8_t *block, const uint8_t *area) {
  uint32_t s = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      // Area pixel (y, x) is compared with block pixel (y / 2, x / 2); for example area (5, 3)
      // uses block index 8 * 2 + 1 = 17.
      const uint8_t a = block[8 * (y / 2) + x / 2], b = area[16 * y + x];
      s += (uint32_t)(a > b ? a - b : b - a);
    }
  return s;
}

void halve(const uint8_t *plane, uint32_t pitch, uint8_t *out) {
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      const uint8_t *s = plane + (size_t)(2 * i) * pitch + 2 * j;
      // The two middle values of four: their sum less the smallest and the largest.
      const int a = s[0], b = s[1], c = s[pitch], d = s[pitch + 1];
      const int lo = std::min(std::min(a, b), std::min(c, d)), hi = std::max(std::max(a, b), std::max(c, d));
      // For example 10, 20, 30 and 200 give 260 - 10 - 200 = 50, and 50 / 2 = 25.
      out[8 * i + j] = (uint8_t)((a + b + c + d - lo - hi) / 2);
    }
}

}  // namespace

extern "C" {

void ZuvoSadDspInit(ZuvoSadDsp *dsp, uint32_t cpu_flags) {
  dsp->sad8 = sad8;
  dsp->block_sad = block_sad;
  dsp->block_sad_value = block_sad_value;
  dsp->block_sad_plane = block_sad_plane;
  // The generic search is instantiated over the portable row-by-row plane kernel.
  dsp->motion_search = ZuvoMotionSearchWith<block_sad_plane>;
  dsp->quad_sad = quad_sad;
  dsp->doubled_sad = doubled_sad;
  dsp->halve = halve;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoSadDspInitSse2(dsp);
  // AVX2 runs after SSE2, so for the entries it sets, its kernels replace the SSE2 ones.
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoSadDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

const ZuvoSadDsp *ZuvoSadDspGet(uint32_t cpu_flags) {
  // The static is built on the first call and then reused on every later call.
  static const ZuvoCpuTables<ZuvoSadDsp> tables(ZuvoSadDspInit);
  return tables.get(cpu_flags);
}

// Every call reads the flags again and looks the table up.
uint32_t ZuvoSad8(const uint8_t *a, const uint8_t *b) { return ZuvoSadDspGet(ZuvoCpuFlags())->sad8(a, b); }
uint32_t ZuvoBlockSad(const uint8_t *a, const uint8_t *b) {
  return ZuvoSadDspGet(ZuvoCpuFlags())->block_sad(a, b);
}
uint32_t ZuvoBlockSadValue(const uint8_t *block, uint8_t value) {
  return ZuvoSadDspGet(ZuvoCpuFlags())->block_sad_value(block, value);
}
uint32_t ZuvoBlockSadPlane(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit) {
  return ZuvoSadDspGet(ZuvoCpuFlags())->block_sad_plane(a, b, pitch, limit);
}

void ZuvoBlockResidue(int8_t *out, const uint8_t *prediction, const uint8_t *source) {
  // The difference wraps modulo 256 before it is read as signed: source 10 with prediction 250
  // gives 16, and source 250 with prediction 10 gives 240, which becomes -16.
  for (int i = 0; i < 64; i++) out[i] = (int8_t)(uint8_t)(source[i] - prediction[i]);
}

void ZuvoLoadBlock(uint8_t *block, const uint8_t *plane, uint32_t pitch) {
  // Gathers 8 rows spaced pitch apart into 64 packed bytes; ZuvoStoreBlock below does the reverse.
  for (int r = 0; r < 8; r++) memcpy(block + 8 * r, plane + (size_t)pitch * r, 8);
}

void ZuvoStoreBlock(uint8_t *plane, uint32_t pitch, const uint8_t *block) {
  for (int r = 0; r < 8; r++) memcpy(plane + (size_t)pitch * r, block + 8 * r, 8);
}

}  // extern "C"
