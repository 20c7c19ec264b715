// Every SIMD kernel of every module against its portable twin, on random input.  For each
// table level above the portable one that this processor runs, every entry that differs from
// the level below runs beside the portable entry on the same input and must write the same
// bytes, and write nothing else.  The RGB blitter loops are the exception: their SIMD
// arithmetic is a path of its own, so they run beside the test model of that arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_convert.h"
#include "compressor/zuvo_count.h"
#include "compressor/zuvo_dctmeasure.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_residue_steps.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_fft.h"
#include "decoder/zuvo_fft_dsp.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_residue_dsp.h"
#include "decoder/zuvo_sound_pcm.h"
#include "display/yuv_blit.h"
#include "display/yuv_tables.h"
#include "platform/imagekit/pixel_dsp.h"
#include "tests/display/convert_fixture.h"
#include "tests/support/cpu_mask.h"

namespace {

// The levels above the portable one that this build and processor run.
std::vector<int> simd_levels() {
  std::vector<int> levels;
  for (int l = ZUVO_CPU_LEVEL_PORTABLE + 1; l < ZUVO_CPU_LEVELS; l++) {
    const uint32_t need = ZuvoCpuLevelFlags(l);
    if ((ZuvoCpuProcessorFlags() & need) == need) levels.push_back(l);
  }
  return levels;
}

// Calls check (level, table, portable table) for each level with a table that differs from
// the level below in entry.
template <class Table, class Entry, class Check>
void each_new_entry(const Table *(*get)(uint32_t), Entry Table::*entry, Check check) {
  for (int l : simd_levels()) {
    const Table *t = get(ZuvoCpuLevelFlags(l)), *below = get(ZuvoCpuLevelFlags(l - 1));
    if (t->*entry != below->*entry) check(l, t->*entry, get(0)->*entry);
  }
}

#define SKIP_WITHOUT_SIMD() \
  if (simd_levels().empty()) GTEST_SKIP() << "no SIMD level in this build or on this processor"

// 64 values of a random range (narrow or full); with stretches, runs of one value among them;
// with extremes, a 255 and a 0 put in.
void RangeValues(std::mt19937 &rng, uint8_t v[64], bool stretches, bool extremes) {
  const int range = 1 + int(rng() % 256), base = int(rng() % (257 - range));
  for (int p = 0; p < 64; p++)
    v[p] = stretches && p > 0 && rng() % 2 ? v[p - 1] : uint8_t(base + int(rng() % unsigned(range)));
  if (extremes) v[rng() % 64] = 255, v[rng() % 64] = 0;
}

TEST(SimdKernels, SumsOfAbsoluteDifferences) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(1);
  // One spare byte in front, so that every block also starts off its alignment.
  uint8_t a[1 + 64 + 8 * 40], b[1 + 64 + 8 * 40];
  auto fill = [&](int round) {
    for (auto &x : a) x = uint8_t(rng());
    for (size_t i = 0; i < sizeof b; i++) b[i] = uint8_t(round & 1 ? rng() : a[i] + int(rng() % 5) - 2);
  };
  // Eight bytes and whole blocks, and all zeroes against all 255.
  for (auto entry : {&ZuvoSadDsp::sad8, &ZuvoSadDsp::block_sad})
    each_new_entry(ZuvoSadDspGet, entry, [&](int l, auto simd, auto portable) {
      for (int round = 0; round < 2000; round++) {
        fill(round);
        ASSERT_EQ(simd(a + (round & 1), b), portable(a + (round & 1), b)) << "level " << l;
      }
      uint8_t z[64] = {}, f[64];
      std::memset(f, 255, 64);
      EXPECT_EQ(simd(z, f), entry == &ZuvoSadDsp::sad8 ? 8u * 255u : 64u * 255u);
    });
  each_new_entry(ZuvoSadDspGet, &ZuvoSadDsp::block_sad_value, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 2000; round++) {
      fill(round);
      const uint8_t v = uint8_t(rng());
      ASSERT_EQ(simd(a + (round & 1), v), portable(a + (round & 1), v)) << "level " << l;
    }
  });
  each_new_entry(ZuvoSadDspGet, &ZuvoSadDsp::block_sad_plane, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 2000; round++) {
      fill(round);
      const uint32_t limit = rng() % 4000, pitch = 8 + rng() % 33;
      ASSERT_EQ(simd(a, b + (round & 1), pitch, limit), portable(a, b + (round & 1), pitch, limit))
          << "level " << l << " pitch " << pitch << " limit " << limit;
    }
  });
}

TEST(SimdKernels, DoubledSums) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(14);
  each_new_entry(ZuvoSadDspGet, &ZuvoSadDsp::doubled_sad, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      // Noise against noise, against the block doubled (sum 0) and 0s against 255s.
      uint8_t block[1 + 64], area[1 + 256];
      const int kind = round % 3;
      for (int i = 0; i < 64; i++) block[1 + i] = kind == 2 ? 0 : uint8_t(rng());
      for (int i = 0; i < 256; i++)
        area[1 + i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? block[1 + 8 * (i / 32) + (i % 16) / 2] : 255;
      if (kind == 1 && round % 2) area[1 + rng() % 256] ^= uint8_t(1 + rng() % 255);
      ASSERT_EQ(simd(block + 1, area + 1), portable(block + 1, area + 1)) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, HalvedAreas) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(15);
  each_new_entry(ZuvoSadDspGet, &ZuvoSadDsp::halve, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      // Areas of noise, of 0s and 255s (the largest sums), and of a few values near each other
      // (ties among the four), inside planes of their own pitch and off their alignment.
      const uint32_t pitch = 16 + rng() % 24;
      std::vector<uint8_t> plane(1 + 15 * pitch + 16);
      const int kind = round % 3, base = int(rng() % 250);
      for (auto &v : plane)
        v = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(rng() % 2 * 255) : uint8_t(base + rng() % 4);
      uint8_t got[64], want[64];
      simd(plane.data() + 1, pitch, got);
      portable(plane.data() + 1, pitch, want);
      ASSERT_EQ(std::vector<uint8_t>(got, got + 64), std::vector<uint8_t>(want, want + 64))
          << "level " << l << " round " << round << " pitch " << pitch;
    }
  });
}

TEST(SimdKernels, MotionSearch) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(2);
  each_new_entry(ZuvoSadDspGet, &ZuvoSadDsp::motion_search, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 1200; round++) {
      // Planes of exactly their size (a read past one shows under the address checker), of
      // noise, of a short repeating pattern or of one value (ties everywhere: the order
      // decides), the block taken from the reference at some offset now and then; wide and
      // high enough for the whole range of 31 by 31 offsets, at the planes' edges and inside.
      const uint32_t w = 8 * (1 + rng() % 12), h = 8 * (1 + rng() % 7);
      const int kind = round % 4;
      std::vector<uint8_t> ref(size_t(w) * h), cur(size_t(w) * h);
      for (size_t i = 0; i < ref.size(); i++) {
        ref[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t((i % 3) * 40 + (i / w) % 2) : kind == 2 ? 77 : uint8_t(i * 7 / w);
        cur[i] = kind == 0 ? uint8_t(rng()) : uint8_t(ref[i] + rng() % 3);
      }
      const int x = int(8 * (rng() % (w / 8))), y = int(8 * (rng() % (h / 8)));
      const int range = round % 10 == 9 ? 40 : round % 10 == 8 ? 3 : 15;
      const int dxmin = std::max(-range, -x), dxmax = std::min(range, int(w) - 8 - x);
      const int dymin = std::max(-range, -y), dymax = std::min(range, int(h) - 8 - y);
      uint8_t src[64];
      const int cx = x + dxmin + int(rng() % unsigned(dxmax - dxmin + 1)), cy = y + dymin + int(rng() % unsigned(dymax - dymin + 1));
      const std::vector<uint8_t> &from = round % 3 == 0 ? ref : cur;
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) src[8 * r + c] = from[size_t(round % 3 == 0 ? cy + r : y + r) * w + size_t(round % 3 == 0 ? cx + c : x + c)];
      const uint8_t *block = ref.data() + size_t(y) * w + size_t(x);
      int gx = 99, gy = 99, px = 99, py = 99;
      simd(src, block, w, x, dxmin, dxmax, dymin, dymax, &gx, &gy);
      portable(src, block, w, x, dxmin, dxmax, dymin, dymax, &px, &py);
      ASSERT_EQ(gx, px) << "level " << l << " round " << round << " plane " << w << "x" << h << " at " << x << "," << y;
      ASSERT_EQ(gy, py) << "level " << l << " round " << round << " plane " << w << "x" << h << " at " << x << "," << y;
    }
  });
}

TEST(SimdKernels, ForwardDct) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(12);
  // Noise, narrow ranges, and the extremes that make the largest sums: 0s and 255s (-128s and
  // 127s) in stripes and in products of two random sign patterns (checkerboards among them).
  auto fill = [&](int round, uint8_t *v) {
    const int kind = round % 4, range = 1 + int(rng() % 256), base = int(rng() % unsigned(257 - range));
    const unsigned pattern = rng();
    for (int i = 0; i < 64; i++) {
      const bool high = ((pattern >> (i % 8)) ^ (kind == 3 ? pattern >> (8 + i / 8) : 0)) & 1;
      v[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(base + int(rng() % unsigned(range))) : high ? 255 : 0;
    }
  };
  // simd and portable take the 64 values as bytes (residues as their two's complement).
  auto check = [&](int l, bool residue, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      uint8_t v[65];
      fill(round, v + 1);
      if (residue)
        for (int i = 1; i < 65; i++) v[i] = uint8_t(v[i] - 128);  // 0..255 as -128..127
      std::vector<int32_t> got(66, 0x5A5A5A5A), want(66, 0x5A5A5A5A);
      simd(v + 1, got.data() + 1);  // off alignment
      portable(v + 1, want.data() + 1);
      ASSERT_EQ(got, want) << "level " << l << " round " << round << (residue ? " residue" : " pixels");
    }
  };
  each_new_entry(ZuvoQuantDspGet, &ZuvoQuantDsp::forward_dct, [&](int l, auto simd, auto portable) {
    check(l, false, simd, portable);
  });
  each_new_entry(ZuvoQuantDspGet, &ZuvoQuantDsp::forward_dct_residue, [&](int l, auto simd, auto portable) {
    auto bytes = [](auto f) { return [f](const uint8_t *v, int32_t *c) { f(reinterpret_cast<const int8_t *>(v), c); }; };
    check(l, true, bytes(simd), bytes(portable));
  });
}

TEST(SimdKernels, PixelConversion) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(13);
  each_new_entry(ZuvoConvertDspGet, &ZuvoConvertDsp::pairs, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 2000; round++) {
      // Rows of every length in pairs (the kernel's groups of four and the rest), of noise, of
      // 0s and 255s (the largest sums either way) and of grey; one row given twice now and then.
      const uint32_t n = 1 + rng() % 40;
      const int kind = round % 3;
      std::vector<uint8_t> rows(2 * 8 * n);
      for (auto &x : rows) x = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(rng() % 2 ? 255 : 0) : 128;
      const uint8_t *row0 = rows.data(), *row1 = round % 5 == 4 ? row0 : rows.data() + 8 * n;
      std::vector<uint8_t> got(6 * (2 * n + 2), 0xA5), want = got;
      auto run = [&](auto kernel, std::vector<uint8_t> &out) {
        uint8_t *o = out.data() + 1;  // guard bytes around each plane's row
        const size_t row = 2 * n + 2;
        kernel(row0, row1, n, o, row1 == row0 ? o : o + row, o + 2 * row, row1 == row0 ? o + 2 * row : o + 3 * row,
               o + 4 * row, o + 5 * row);
      };
      run(simd, got);
      run(portable, want);
      ASSERT_EQ(got, want) << "level " << l << " round " << round << " pairs " << n;
    }
    // Grey squares of colours whose luma or chroma sits on a rounding step (one off in a
    // constant shows there and almost nowhere else), found among all colours.
    std::vector<uint8_t> rows;
    for (uint32_t c = 0; c < (1u << 24) && rows.size() < 8 * 4096; c++) {
      const int32_t b = int32_t(c & 255), g = int32_t(c >> 8 & 255), r = int32_t(c >> 16);
      const int32_t cr = 4 * (115081 * r - 96468 * g - 18612 * b) + 524287, cb = 4 * (115081 * b - 38797 * r - 76283 * g) + 524287;
      const uint32_t y = 67371u * uint32_t(r) + 132120u * uint32_t(g) + 25690u * uint32_t(b) + 131071u;
      auto step = [](int64_t v, int64_t unit) { return (v % unit + unit) % unit <= 1 || (v % unit + unit) % unit == unit - 1; };
      if (!step(cr, 1 << 20) && !step(cb, 1 << 20) && !step(y, 1 << 18)) continue;
      for (int k = 0; k < 2; k++) rows.insert(rows.end(), {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(c)});
    }
    ASSERT_GT(rows.size(), 8u * 64);
    const uint32_t n = uint32_t(rows.size() / 8);
    std::vector<uint8_t> got(6 * size_t(2 * n), 0), want = got;
    for (auto *out : {&got, &want}) {
      uint8_t *o = out->data();
      (out == &got ? simd : portable)(rows.data(), rows.data(), n, o, o, o + 2 * n, o + 2 * n, o + 4 * n, o + 5 * n);
    }
    ASSERT_EQ(got, want) << "level " << l << " colours on rounding steps";
  });
}

TEST(SimdKernels, Quantiser) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(4);
  each_new_entry(ZuvoQuantDspGet, &ZuvoQuantDsp::quantize, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      // Transform outputs up to 2^24 either way (16-bit results wrap), the quantisers' own
      // multipliers and random ones below 2^31.
      int32_t coef[64];
      uint32_t m[64];
      const uint32_t *table = round & 1 ? ZuvoIntraQuant(rng() % 16) : ZuvoResidueQuant(rng() % 16);
      for (int k = 0; k < 64; k++) {
        coef[k] = int32_t(rng() % (1u << (1 + round % 25))) - int32_t(1u << (round % 25));
        m[k] = round % 4 == 3 ? uint32_t(rng()) >> 1 : table[k];
      }
      std::vector<int16_t> got(66, 0x5A5A), want(66, 0x5A5A);
      simd(m, coef, got.data() + 1);
      portable(m, coef, want.data() + 1);
      ASSERT_EQ(got, want) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, RunCuts) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(9);
  for (int l : simd_levels()) {
    const ZuvoRunDsp *simd = ZuvoRunDspGet(ZuvoCpuLevelFlags(l)), *portable = ZuvoRunDspGet(0);
    if (simd->cut == ZuvoRunDspGet(ZuvoCpuLevelFlags(l - 1))->cut) continue;
    for (int round = 0; round < 3000; round++) {
      // Values of narrow and full ranges, some with stretches of one value and 0s and 255s.
      uint8_t v[64];
      RangeValues(rng, v, round % 5 == 4, round % 7 == 6);
      ZuvoRunCache a, b;
      simd->init(&a, v);
      portable->init(&b, v);
      // Each next threshold in turn, or growing jumps (every third round).
      for (int t = 0, step = 0; t < 256; step++) {
        uint8_t got[66], want[66];
        std::memset(got, 0xA5, sizeof got);
        std::memset(want, 0xA5, sizeof want);
        uint32_t dg = 0, dw = 0;
        uint64_t sg = 0, sw = 0;
        const bool out = step % 2 == 0;
        const int ng = simd->cut(&a, t, out ? got + 1 : nullptr, &dg, &sg);
        const int nw = portable->cut(&b, t, out ? want + 1 : nullptr, &dw, &sw);
        ASSERT_EQ(ng, nw) << "level " << l << " round " << round << " threshold " << t;
        ASSERT_EQ(dg, dw) << "level " << l << " round " << round << " threshold " << t;
        ASSERT_EQ(sg, sw) << "level " << l << " round " << round << " threshold " << t;
        ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "level " << l << " round " << round << " threshold " << t;
        t = round % 3 == 2 ? std::max(nw, t + int(rng() % 40)) : nw;
      }
    }
  }
}

TEST(SimdKernels, RunCacheSetUp) {
  // Every spread and every run's word (those the portable form fills: the run ends by the last
  // value) as the portable form makes them, for values of every range, with stretches of
  // repeats and with 0s and 255s.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(17);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::init, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      uint8_t v[1 + 64];
      RangeValues(rng, v + 1, round % 5 == 4, round % 7 == 6);
      ZuvoRunCache got, want;
      simd(&got, v + 1);  // off alignment
      portable(&want, v + 1);
      ASSERT_EQ(std::memcmp(got.v, want.v, sizeof got.v), 0) << "level " << l << " round " << round;
      ASSERT_EQ(std::memcmp(got.spread, want.spread, sizeof got.spread), 0) << "level " << l << " round " << round;
      for (int n = 1; n <= 16; n++)
        for (int p = 0; p + n <= 64; p++)
          ASSERT_EQ(got.run[n - 1][p], want.run[n - 1][p]) << "level " << l << " round " << round << " run " << p << "+" << n;
    }
  });
}

TEST(SimdKernels, TwoRunCutsAtOnce) {
  // Each pair as two cuts of the portable form, with and without the values: the next
  // threshold with the one above it (as the run candidates take them), and thresholds far apart
  // or equal.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(10);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::cut2, [&](int l, auto simd, auto) {
    const ZuvoRunDsp *portable = ZuvoRunDspGet(0);
    for (int round = 0; round < 3000; round++) {
      uint8_t v[64];
      RangeValues(rng, v, round % 5 == 4, round % 7 == 6);
      ZuvoRunCache cache;
      portable->init(&cache, v);
      for (int t = 0; t < 255;) {
        const int kind = int(rng() % 4);
        const int threshold[2] = {t, kind == 0 ? int(rng() % 256) : kind == 1 ? t : t + 1};
        uint32_t dg[2] = {}, dw[2] = {};
        uint64_t sg[2] = {}, sw[2] = {};
        int ng[2] = {}, nw[2] = {};
        uint8_t got[1 + 128 + 1], want[1 + 128 + 1];
        std::memset(got, 0xA5, sizeof got);
        std::memset(want, 0xA5, sizeof want);
        const bool out = rng() % 2;
        simd(&cache, threshold, out ? got + 1 : nullptr, dg, sg, ng);
        for (int c = 0; c < 2; c++)
          nw[c] = portable->cut(&cache, threshold[c], out ? want + 1 + 64 * c : nullptr, &dw[c], &sw[c]);
        ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "level " << l << " round " << round << " threshold " << t;
        for (int c = 0; c < 2; c++) {
          ASSERT_EQ(ng[c], nw[c]) << "level " << l << " round " << round << " threshold " << threshold[c];
          ASSERT_EQ(dg[c], dw[c]) << "level " << l << " round " << round << " threshold " << threshold[c];
          ASSERT_EQ(sg[c], sw[c]) << "level " << l << " round " << round << " threshold " << threshold[c];
        }
        t = nw[0];
      }
    }
  });
}

TEST(SimdKernels, FloorUnderRunCuts) {
  // Values of every range with stretches of repeats; weights of 0, of fractions and of large
  // sizes, as the envelope's segments give them.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(14);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::piece_floor, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      uint8_t v[64];
      RangeValues(rng, v, round % 3 == 2, false);
      ZuvoRunCache cache;
      ZuvoRunDspGet(ZuvoCpuLevelFlags(l))->init(&cache, v);
      float lone[8], first[8], longer[8], got[1 + 8], want[8];
      for (int k = 0; k < 8; k++) {
        const float scale = k == 0 && round % 4 == 0 ? 0.0f : std::ldexp(1.0f, int(rng() % 24) - 12);
        lone[k] = scale * float(rng() % 100000) / 997.0f;
        first[k] = lone[k] + scale * float(rng() % 100000) / 991.0f;
        longer[k] = lone[k] + scale * float(rng() % 100000) / 983.0f;
      }
      simd(&cache, lone, first, longer, got + 1);  // off alignment
      portable(&cache, lone, first, longer, want);
      ASSERT_EQ(std::memcmp(got + 1, want, sizeof want), 0) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, BlockAgainstFourBlocks) {
  // Random blocks, near ones and all zeroes against all 255.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(18);
  each_new_entry(ZuvoSadDspGet, &ZuvoSadDsp::quad_sad, [&](int l, auto simd, auto portable) {
    uint8_t block[1 + 64], four[1 + 256];
    for (int round = 0; round < 2000; round++) {
      for (auto &x : block) x = uint8_t(rng());
      for (size_t i = 0; i < sizeof four; i++) four[i] = uint8_t(round & 1 ? rng() : block[i % 64] + int(rng() % 5) - 2);
      ASSERT_EQ(simd(block + (round & 1), four + 1), portable(block + (round & 1), four + 1)) << "level " << l;
    }
    uint8_t z[64] = {}, f[256];
    std::memset(f, 255, sizeof f);
    EXPECT_EQ(simd(z, f), 256u * 255u);
  });
}

TEST(SimdKernels, ChangeCounts) {
  // Planes of every length around the kernel's 64 values a step, off their alignment, near and
  // far from the others (distances on each side of the threshold), with one other plane and
  // two, thresholds from 0 to past 255; the counts add to what the histogram held.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(21);
  each_new_entry(ZuvoCountDspGet, &ZuvoCountDsp::changed, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 3000; round++) {
      const size_t n = rng() % 300;
      std::vector<uint8_t> plane(n + 1), a(n + 1), b(n + 1);
      for (size_t i = 0; i <= n; i++) {
        plane[i] = uint8_t(round % 4 == 3 ? (rng() % 2 ? 255 : 0) : rng());
        a[i] = uint8_t(round % 2 ? rng() : plane[i] + int(rng() % 9) - 4);
        b[i] = uint8_t(round % 3 ? plane[i] + int(rng() % 7) - 3 : rng());
      }
      static const uint32_t thresholds[] = {0, 1, 2, 3, 254, 255, 300};
      const uint32_t ta = thresholds[rng() % 7], tb = thresholds[rng() % 7];
      const uint8_t *other = round % 5 == 0 ? nullptr : b.data() + 1;
      std::vector<uint32_t> got(257), want(257);
      for (size_t v = 0; v < 257; v++) got[v] = want[v] = uint32_t(rng() % 50);
      simd(got.data(), plane.data() + 1, a.data() + 1, ta, other, tb, n);
      portable(want.data(), plane.data() + 1, a.data() + 1, ta, other, tb, n);
      ASSERT_EQ(got, want) << "level " << l << " round " << round << " length " << n;
    }
  });
}

TEST(SimdKernels, TwoColourPair) {
  // Sorted values of every range, few values (long ties, and pairs that repeat from split to
  // split), two values, one value throughout, 0s against 255s.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(15);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::two_colour, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 20000; round++) {
      uint8_t v[1 + 64];
      const int kind = round % 5, range = 1 + int(rng() % 256), base = int(rng() % unsigned(257 - range));
      for (int i = 0; i < 64; i++) {
        const unsigned r = rng();
        v[1 + i] = kind == 0 ? uint8_t(base + int(r % unsigned(range))) : kind == 1 ? uint8_t(100 + r % 3)
                 : kind == 2 ? uint8_t(r % 2 ? base : base + range - 1) : kind == 3 ? uint8_t(77)
                 : uint8_t(r % 2 ? 255 : 0);
      }
      std::sort(v + 1, v + 65);
      int gl = -1, gh = -1, wl = -1, wh = -1;
      ASSERT_EQ(simd(v + 1, &gl, &gh), portable(v + 1, &wl, &wh)) << "level " << l << " round " << round;  // off alignment
      ASSERT_EQ(gl, wl) << "level " << l << " round " << round;
      ASSERT_EQ(gh, wh) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, SortOf64Values) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(13);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::sort64, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 20000; round++) {
      // Noise of every range, few values (long ties), 0s against 255s, and values already in
      // order or in reverse order.
      uint8_t got[1 + 64], want[64];
      const int kind = round % 5, range = 1 + int(rng() % 256), base = int(rng() % unsigned(257 - range));
      for (int i = 0; i < 64; i++) {
        const unsigned r = rng();
        want[i] = kind == 0 ? uint8_t(base + int(r % unsigned(range))) : kind == 1 ? uint8_t(100 + r % 3)
                : kind == 2 ? uint8_t(r % 2 ? 255 : 0)
                : kind == 3 ? uint8_t(i * range / 64) : uint8_t(255 - i * range / 64);
      }
      std::memcpy(got + 1, want, 64);
      simd(got + 1);  // off alignment
      portable(want);
      ASSERT_EQ(std::memcmp(got + 1, want, 64), 0) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, RunScanChoice) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(12);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::best_scan, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 20000; round++) {
      // Noise of every range; few values, so that scans tie; one value (all scores 1);
      // 0s against 255s, the largest steps.
      uint8_t block[1 + 64];
      const int kind = round % 4, range = 1 + int(rng() % 256);
      for (int i = 0; i < 64; i++) {
        const unsigned r = rng();
        block[1 + i] = kind == 0 ? uint8_t(r % unsigned(range)) : kind == 1 ? uint8_t(100 + r % 3)
                     : kind == 2 ? uint8_t(77) : uint8_t(r % 2 ? 255 : 0);
      }
      ASSERT_EQ(simd(block + 1), portable(block + 1)) << "level " << l << " round " << round;  // off alignment
    }
  });
}

TEST(SimdKernels, ValuesInScanOrder) {
  // Every scan of random blocks, off alignment, and nothing written past the 64 values.
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(18);
  each_new_entry(ZuvoRunDspGet, &ZuvoRunDsp::in_scan, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 2000; round++) {
      uint8_t block[1 + 64], got[1 + 64 + 1], want[1 + 64 + 1];
      for (auto &x : block) x = uint8_t(rng());
      std::memset(got, 0xA5, sizeof got);
      std::memset(want, 0xA5, sizeof want);
      const int scan = round % 16;
      simd(block + 1, scan, got + 1);
      portable(block + 1, scan, want + 1);
      ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "level " << l << " scan " << scan;
    }
  });
}

TEST(SimdKernels, CandidatePrune) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(11);
  each_new_entry(ZuvoPruneDspGet, &ZuvoPruneDsp::prune, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 4000; round++) {
      // Lists of every length up to the most a block makes: points of narrow ranges (equal
      // candidates and equal slopes everywhere: the order decides), on a few lines through a
      // grid, and of the whole range of rates and distortions.
      const int count = round % 50 == 49 ? ZUVO_MAX_CANDIDATES : 1 + int(rng() % (round % 3 ? 100 : 300));
      const int kind = round % 4;
      std::vector<ZuvoCandidate> a((size_t)count);
      for (int i = 0; i < count; i++) {
        int32_t rate;
        uint32_t distortion;
        if (kind == 0) {
          rate = int32_t(rng() % 12), distortion = rng() % 12;
        } else if (kind == 1) {
          const int k = int(rng() % 40), line = int(rng() % 3);
          rate = 1000 + 64 * k, distortion = uint32_t(50000 - (line + 1) * 300 * k + int(rng() % 2) * 150);
        } else if (kind == 2) {
          rate = int32_t(rng()), distortion = uint32_t(rng());
        } else {
          rate = int32_t(rng() % 100000), distortion = rng() % 70000;
        }
        a[size_t(i)] = ZuvoCandidate{rate, distortion, int16_t(i), uint8_t(rng() % 10)};
      }
      std::vector<ZuvoCandidate> b = a;
      const int ng = simd(a.data(), count), nw = portable(b.data(), count);
      ASSERT_EQ(ng, nw) << "level " << l << " round " << round;
      for (int i = 0; i < count; i++) {
        const ZuvoCandidate &x = a[size_t(i)], &y = b[size_t(i)];
        ASSERT_TRUE(x.rate == y.rate && x.distortion == y.distortion && x.parameter == y.parameter && x.type == y.type)
            << "level " << l << " round " << round << " entry " << i;
      }
    }
  });
}

TEST(SimdKernels, ResidueCode) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(45);
  each_new_entry(ZuvoResidueStepDspGet, &ZuvoResidueStepDsp::code_of, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 20000; round++) {
      // Sparse and dense residues of every length up to 8 either way, -128 among them; all
      // zeros; one value everywhere.
      int8_t residue[1 + 64] = {};
      const int density = int(rng() % 101), bits = int(rng() % 9), kind = round % 10;
      for (int i = 0; i < 64; i++) {
        const int r = bits ? int(rng() % (2u << bits)) - (1 << bits) : 0;
        if (int(rng() % 100) < density) residue[1 + i] = int8_t(r < -128 ? -128 : r > 127 ? 127 : r);
      }
      if (kind == 1) std::memset(residue + 1, 0, 64);
      if (kind == 2) std::memset(residue + 1, int(rng() % 256), 64);
      if (kind == 3) residue[1 + rng() % 64] = -128;
      ZuvoResidueCode got, want;
      std::memset(&got, 0x5A, sizeof got);
      std::memset(&want, 0x5A, sizeof want);
      simd(&got, residue + 1);  // off alignment
      portable(&want, residue + 1);
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, ResidueStepMeasures) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(46);
  each_new_entry(ZuvoResidueStepDspGet, &ZuvoResidueStepDsp::measures, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 20000; round++) {
      // The block's own residue (the last step leaves no distortion), one of a nearby block (a
      // step may still reach 0, or wrap a pixel past 255), and random bytes; any count up to
      // 128 steps, so that the first 0 falls anywhere in the rounds of 32.
      uint8_t prediction[64], source[64];
      int8_t residue[64];
      const int kind = round % 3, spread = 1 + int(rng() % 256);
      for (int i = 0; i < 64; i++) {
        prediction[i] = uint8_t(rng());
        source[i] = uint8_t(prediction[i] + int(rng() % unsigned(spread)) - spread / 2);
        residue[i] = kind == 2 ? int8_t(rng()) : int8_t(uint8_t(source[i] - prediction[i]));
        if (kind == 1 && rng() % 4 == 0) residue[i] = int8_t(residue[i] + int(rng() % 5) - 2);
      }
      ZuvoResidueCode code;
      ZuvoResidueStepDspGet(0)->code_of(&code, residue);
      ZuvoResidueSteps steps;
      ZuvoResidueStepsOf(code, 1 + rng() % 128, &steps);
      uint32_t distortion = 0;
      for (int i = 0; i < 64; i++) distortion += uint32_t(std::abs(prediction[i] - source[i]));
      const uint32_t rate_base = rng() % 100000;
      int32_t got_rate[128], want_rate[128];
      uint32_t got_dist[128], want_dist[128];
      const int got = simd(&steps, prediction, source, distortion, rate_base, got_rate, got_dist);
      const int want = portable(&steps, prediction, source, distortion, rate_base, want_rate, want_dist);
      ASSERT_EQ(got, want) << "level " << l << " round " << round;
      ASSERT_EQ(std::memcmp(got_rate, want_rate, sizeof(int32_t) * size_t(want)), 0) << "level " << l << " round " << round;
      ASSERT_EQ(std::memcmp(got_dist, want_dist, sizeof(uint32_t) * size_t(want)), 0) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, CoefficientBits) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(6);
  each_new_entry(ZuvoQuantDspGet, &ZuvoQuantDsp::coefficient_bits, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 4000; round++) {
      // Sparse and dense blocks of magnitudes up to 2^15 either way; a large DC that the
      // count leaves out; -32768, whose length the plane count cannot hold.
      int16_t q[65] = {};
      const int density = int(rng() % 101), bits = 1 + int(rng() % 15);
      for (int i = 0; i < 64; i++)
        if (int(rng() % 100) < density) q[1 + i] = int16_t(int(rng() % (2u << bits)) - (1 << bits));
      if (round % 5 == 0) q[1] = int16_t(rng());
      if (round % 97 == 0) q[1 + rng() % 64] = -32768;
      ASSERT_EQ(simd(q + 1), portable(q + 1)) << "level " << l << " round " << round;  // off alignment
    }
  });
}

TEST(SimdKernels, DctCandidateMeasures) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(47);
  // Transforms of smooth, noisy and random blocks and of their residues against a prediction;
  // raw coefficients up to 2^24 either way, whose quantised values wrap and whose residue DC
  // passes the held range; the quantisers' own tables and random ones.
  struct Input {
    int32_t coef[64];
    uint32_t multiplier[64], dequant[64];
    std::vector<uint8_t> source, prediction;  // off their alignment by one byte
  };
  auto input = [&](int round, bool residue) {
    Input in;
    in.source.resize(65);
    in.prediction.resize(65);
    // A third of the blocks nearly flat, so that their coefficients 1..63 often quantise to 0.
    const bool flat = round % 3 == 0;
    const int noise = 1 + int(rng() % (flat ? 3 : 256)), base = int(rng() % 256), slope = flat ? 0 : int(rng() % 9) - 4;
    for (int k = 0; k < 64; k++) {
      in.source[1 + k] = uint8_t(std::clamp(base + slope * (k % 8 + k / 8) + int(rng() % noise) - noise / 2, 0, 255));
      in.prediction[1 + k] = uint8_t(round % 5 == 4 ? rng() : in.source[1 + k] + int(rng() % 9) - 4);
    }
    const ZuvoQuantDsp *portable = ZuvoQuantDspGet(0);
    if (round % 7 == 6) {
      for (auto &c : in.coef) c = int32_t(rng() % (1u << 25)) - (1 << 24);
    } else if (residue) {
      int8_t r[64];
      for (int k = 0; k < 64; k++) r[k] = int8_t(in.source[1 + k] - in.prediction[1 + k]);
      portable->forward_dct_residue(r, in.coef);
    } else {
      portable->forward_dct(in.source.data() + 1, in.coef);
    }
    const unsigned q = rng() % 16;
    const uint32_t *m = residue ? ZuvoResidueQuant(q) : ZuvoIntraQuant(q);
    const uint32_t *d = residue ? ZuvoResidueDequant(q) : ZuvoIntraDequant(q);
    for (int k = 0; k < 64; k++) {
      in.multiplier[k] = round % 11 == 10 ? uint32_t(rng()) >> 10 : m[k];
      in.dequant[k] = round % 13 == 12 ? uint32_t(rng()) : d[k];
    }
    return in;
  };
  each_new_entry(ZuvoDctMeasureDspGet, &ZuvoDctMeasureDsp::intra, [&](int l, auto simd, auto portable) {
    int measured = 0;
    for (int round = 0; round < 4000; round++) {
      const Input in = input(round, false);
      uint32_t got[3] = {7, 7, 7}, want[3] = {7, 7, 7};
      const int g = simd(in.coef, in.multiplier, in.dequant, in.source.data() + 1, got);
      const int w = portable(in.coef, in.multiplier, in.dequant, in.source.data() + 1, want);
      ASSERT_EQ(g, w) << "level " << l << " round " << round;
      ASSERT_EQ(std::vector<uint32_t>(got, got + 3), std::vector<uint32_t>(want, want + 3))
          << "level " << l << " round " << round;
      measured += w;
    }
    EXPECT_GT(measured, 1000);
    EXPECT_LT(measured, 3900);
  });
  each_new_entry(ZuvoDctMeasureDspGet, &ZuvoDctMeasureDsp::residue, [&](int l, auto simd, auto portable) {
    int ac = 0;
    for (int round = 0; round < 4000; round++) {
      const Input in = input(round, true);
      uint32_t got[3] = {7, 7, 7}, want[3] = {7, 7, 7};
      const int g = simd(in.coef, in.multiplier, in.dequant, in.prediction.data() + 1, in.source.data() + 1, got);
      const int w = portable(in.coef, in.multiplier, in.dequant, in.prediction.data() + 1, in.source.data() + 1, want);
      ASSERT_EQ(g, w) << "level " << l << " round " << round;
      ASSERT_EQ(std::vector<uint32_t>(got, got + 3), std::vector<uint32_t>(want, want + 3))
          << "level " << l << " round " << round;
      ac += w;
    }
    EXPECT_GT(ac, 1000);
    EXPECT_LT(ac, 3900);
  });
  // A halved area's intra measures: the source as the halved block, and a 16x16 area near it
  // doubled or random.
  auto area_near = [&](int round, const Input &in) {
    std::vector<uint8_t> area(257);
    for (int k = 0; k < 256; k++) {
      const int near = in.source[1 + 8 * (k / 32) + k % 16 / 2] + int(rng() % 9) - 4;
      area[1 + k] = uint8_t(round % 5 == 4 ? rng() : std::clamp(near, 0, 255));
    }
    return area;
  };
  each_new_entry(ZuvoDctMeasureDspGet, &ZuvoDctMeasureDsp::scaled, [&](int l, auto simd, auto portable) {
    int measured = 0;
    for (int round = 0; round < 4000; round++) {
      const Input in = input(round, false);
      const std::vector<uint8_t> area = area_near(round, in);
      uint32_t got[3] = {7, 7, 7}, want[3] = {7, 7, 7};
      const int g = simd(in.coef, in.multiplier, in.dequant, area.data() + 1, got);
      const int w = portable(in.coef, in.multiplier, in.dequant, area.data() + 1, want);
      ASSERT_EQ(g, w) << "level " << l << " round " << round;
      ASSERT_EQ(std::vector<uint32_t>(got, got + 3), std::vector<uint32_t>(want, want + 3))
          << "level " << l << " round " << round;
      measured += w;
    }
    EXPECT_GT(measured, 1000);
    EXPECT_LT(measured, 3900);
  });
  // The quantisers in turn in one call, on the families' own tables and on random ones; the
  // counts measured must differ from block to block, and nothing past them be written.
  struct Tables {
    uint32_t multiplier[16][64], dequant[16][64];
    ZuvoDctQuantisers set;
  };
  auto fill = [&](Tables &t, int round, bool residue) {
    const ZuvoDctQuantisers *own = residue ? ZuvoResidueQuantisers() : ZuvoIntraQuantisers();
    for (int q = 0; q < 16; q++) {
      for (int k = 0; k < 64; k++) {
        t.multiplier[q][k] = round % 4 == 3 ? uint32_t(rng()) >> 10 : own->multiplier[q][k];
        t.dequant[q][k] = round % 5 == 4 ? uint32_t(rng()) : own->dequant[q][k];
      }
      t.set.multiplier[q] = t.multiplier[q];
      t.set.dequant[q] = t.dequant[q];
    }
  };
  // run(round, got, want) fills both from the SIMD and the portable entry, returns both counts.
  auto each = [&](int l, auto run) {
    std::vector<int> counts(17, 0);
    for (int round = 0; round < 600; round++) {
      uint32_t got[17][2], want[17][2];
      std::memset(got, 7, sizeof got);
      std::memset(want, 7, sizeof want);
      const auto [g, w] = run(round, got, want);
      ASSERT_EQ(g, w) << "level " << l << " round " << round;
      ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "level " << l << " round " << round;
      counts[w]++;
    }
    EXPECT_GT(std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; }), 3) << "level " << l;
  };
  each_new_entry(ZuvoDctMeasureDspGet, &ZuvoDctMeasureDsp::intra_each, [&](int l, auto simd, auto portable) {
    each(l, [&](int round, uint32_t got[][2], uint32_t want[][2]) {
      const Input in = input(round, false);
      Tables t;
      fill(t, round, false);
      return std::pair(simd(in.coef, &t.set, in.source.data() + 1, got),
                       portable(in.coef, &t.set, in.source.data() + 1, want));
    });
  });
  each_new_entry(ZuvoDctMeasureDspGet, &ZuvoDctMeasureDsp::residue_each, [&](int l, auto simd, auto portable) {
    each(l, [&](int round, uint32_t got[][2], uint32_t want[][2]) {
      const Input in = input(round, true);
      Tables t;
      fill(t, round, true);
      return std::pair(simd(in.coef, &t.set, in.prediction.data() + 1, in.source.data() + 1, got),
                       portable(in.coef, &t.set, in.prediction.data() + 1, in.source.data() + 1, want));
    });
  });
  each_new_entry(ZuvoDctMeasureDspGet, &ZuvoDctMeasureDsp::scaled_each, [&](int l, auto simd, auto portable) {
    each(l, [&](int round, uint32_t got[][2], uint32_t want[][2]) {
      const Input in = input(round, false);
      const std::vector<uint8_t> area = area_near(round, in);
      Tables t;
      fill(t, round, false);
      return std::pair(simd(in.coef, &t.set, area.data() + 1, got), portable(in.coef, &t.set, area.data() + 1, want));
    });
  });
}

TEST(SimdKernels, SampleConversion) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-600000.0f, 600000.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float special[] = {nan, inf, -inf, 32767.5f, -32768.5f, 32766.5f, -0.5f, 0.5f, 1.5f, 1e-40f, -1e30f, 1e30f};
  // Inputs: random values, with ties after scaling by 1 and the special values mixed in.
  auto input = [&](size_t n) {
    std::vector<float> v(n + 1);
    for (size_t i = 0; i < v.size(); i++) {
      const uint32_t kind = rng() % 8;
      v[i] = kind == 0 ? special[rng() % 12] : kind == 1 ? std::round(wide(rng)) + 0.5f : wide(rng);
    }
    return v;
  };
  const float scales[] = {1.0f, 0.0625f, float(2.0 / std::sqrt(2048.0))};
  const uint32_t counts[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 1001};
  const int16_t guard = 0x5A5A;
  each_new_entry(ZuvoPcmDspGet, &ZuvoPcmDsp::mono, [&](int l, auto simd, auto portable) {
    for (uint32_t n : counts)
      for (float scale : scales) {
        const std::vector<float> in = input(n);
        std::vector<int16_t> got(n + 4, guard), want(n + 4, guard);
        simd(in.data() + 1, n, scale, got.data());  // off the input's alignment
        portable(in.data() + 1, n, scale, want.data());
        ASSERT_EQ(got, want) << "level " << l << " count " << n << " scale " << scale;
      }
  });
  each_new_entry(ZuvoPcmDspGet, &ZuvoPcmDsp::stereo, [&](int l, auto simd, auto portable) {
    for (uint32_t n : counts)
      for (float scale : scales) {
        const std::vector<float> left = input(n), right = input(n);
        std::vector<int16_t> got(2 * n + 4, guard), want(2 * n + 4, guard);
        simd(left.data() + 1, right.data(), n, scale, got.data() + 1);
        portable(left.data() + 1, right.data(), n, scale, want.data() + 1);
        ASSERT_EQ(got, want) << "level " << l << " count " << n << " scale " << scale;
      }
  });
}

TEST(SimdKernels, FftStage) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
  each_new_entry(ZuvoFftDspGet, &ZuvoFftDsp::stage, [&](int l, auto simd, auto portable) {
    // Twiddles of one complex length M, read by every shorter length m too.
    for (int M : {8, 64, 2048, 8192}) {
      std::vector<int> ip(64, 0);
      std::vector<float> w(2 * M), dummy(2 * M);
      ASSERT_EQ(RealFFT(2 * M, 1, dummy.data(), ip.data(), w.data()), 0);
      ASSERT_EQ(2 * ip[0], M);
      for (int m = 8; m <= M; m *= 4)
        for (int len = 8; len <= m; len *= 2)
          for (int inverse : {0, 1}) {
            std::vector<float> a(2 * m);
            for (auto &x : a) x = d(rng);
            std::vector<float> b = a;
            simd(m, len, a.data(), w.data(), M, inverse);
            portable(m, len, b.data(), w.data(), M, inverse);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
                << "level " << l << " M " << M << " m " << m << " len " << len << " inverse " << inverse;
          }
    }
  });
}

TEST(SimdKernels, FftFirstStages) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
  each_new_entry(ZuvoFftDspGet, &ZuvoFftDsp::first_stages, [&](int l, auto simd, auto portable) {
    for (int m = 4; m <= 4096; m *= 2)
      for (int inverse : {0, 1}) {
        std::vector<float> a(2 * m);
        for (auto &x : a) x = d(rng);
        std::vector<float> b = a;
        simd(m, a.data(), inverse);
        portable(m, b.data(), inverse);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
            << "level " << l << " m " << m << " inverse " << inverse;
      }
  });
}

TEST(SimdKernels, FftRealInverseStep) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
  each_new_entry(ZuvoFftDspGet, &ZuvoFftDsp::real_inverse, [&](int l, auto simd, auto portable) {
    // The cosine tables of a real FFT (n / 4 entries) and of a DCT (n entries) of each length.
    for (int n = 4; n <= 4096; n *= 2)
      for (bool dct : {false, true}) {
        std::vector<int> ip(64, 0);
        std::vector<float> w(3 * n), dummy(n);
        auto make = dct ? RealDCT : RealFFT;
        ASSERT_EQ(make(n, 1, dummy.data(), ip.data(), w.data()), 0);
        const float *tab = w.data() + ip[0];
        const int c = ip[1];
        std::vector<float> a(n);
        for (auto &x : a) x = d(rng);
        std::vector<float> b = a;
        simd(n, a.data(), tab, c);
        portable(n, b.data(), tab, c);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
            << "level " << l << " n " << n << " dct " << dct;
      }
  });
}

// Random coefficient blocks: sparse small values as lists carry them, and full-range values
// against random tables, whose products and sums wrap.
struct IdctInput {
  int16_t coef[64];
  uint32_t table[64];
};
IdctInput idct_input(std::mt19937 &rng, int round) {
  IdctInput in{};
  const int kind = round % 4;
  if (kind < 2) {
    for (int i = 0, n = int(rng() % 12); i < n; i++) in.coef[rng() % 64] = int16_t(int(rng() % 601) - 300);
    in.coef[0] = int16_t(rng() % 2048);
  } else {
    for (auto &c : in.coef) c = int16_t(rng());
  }
  const uint32_t *real = kind % 2 ? ZuvoResidueDequant(rng() % 16) : ZuvoIntraDequant(rng() % 16);
  for (int k = 0; k < 64; k++) in.table[k] = kind == 3 ? uint32_t(rng()) : real[k];
  return in;
}

TEST(SimdKernels, StillPixelRows) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(43);
  each_new_entry(ImagekitPixelDspGet, &ImagekitPixelDsp::bgr0_from_bgrx, [&](int l, auto simd, auto portable) {
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 640u, 1001u}) {
      std::vector<uint8_t> src(4 * size_t(n) + 1);
      for (auto &b : src) b = uint8_t(rng());
      std::vector<uint8_t> got(4 * size_t(n) + 8, 0xA5), want = got;
      simd(got.data() + 1, src.data() + 1, n);  // off the alignment of both
      portable(want.data() + 1, src.data() + 1, n);
      ASSERT_EQ(got, want) << "level " << l << " count " << n;
    }
  });
}

TEST(SimdKernels, InverseDct) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(11);
  // The block inside a larger area, off its alignment, so that a write outside shows.
  const uint32_t pitches[] = {8, 13, 40};
  each_new_entry(ZuvoIdctDspGet, &ZuvoIdctDsp::put, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 4000; round++) {
      const IdctInput in = idct_input(rng, round);
      const uint32_t pitch = pitches[round % 3];
      std::vector<uint8_t> got(8 * pitch + 2, 0xA5), want = got;
      simd(in.coef, in.table, got.data() + 1, pitch);
      portable(in.coef, in.table, want.data() + 1, pitch);
      ASSERT_EQ(got, want) << "level " << l << " round " << round;
    }
  });
  each_new_entry(ZuvoIdctDspGet, &ZuvoIdctDsp::add, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 4000; round++) {
      const IdctInput in = idct_input(rng, round);
      const uint32_t pitch = pitches[round % 3], predPitch = pitches[(round / 3) % 3];
      std::vector<uint8_t> pred(8 * predPitch + 1);
      for (auto &b : pred) b = uint8_t(rng());
      std::vector<uint8_t> got(8 * pitch + 2, 0xA5), want = got;
      simd(in.coef, in.table, got.data() + 1, pitch, pred.data() + 1, predPitch);
      portable(in.coef, in.table, want.data() + 1, pitch, pred.data() + 1, predPitch);
      ASSERT_EQ(got, want) << "level " << l << " round " << round;
    }
  });
}

TEST(SimdKernels, ResidueAdd) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(13);
  const uint32_t pitches[] = {8, 13, 40};
  each_new_entry(ZuvoResidueDspGet, &ZuvoResidueDsp::add, [&](int l, auto simd, auto portable) {
    for (int round = 0; round < 900; round++) {
      const uint32_t pitch = pitches[round % 3], predPitch = pitches[(round / 3) % 3];
      uint8_t add[64];
      for (auto &b : add) b = uint8_t(rng());
      std::vector<uint8_t> pred(8 * predPitch + 1);
      for (auto &b : pred) b = uint8_t(rng());
      std::vector<uint8_t> got(8 * pitch + 2, 0xA5), want = got;
      simd(got.data() + 1, pitch, pred.data() + 1, predPitch, add);
      portable(want.data() + 1, pitch, pred.data() + 1, predPitch, add);
      ASSERT_EQ(got, want) << "level " << l << " round " << round;
    }
  });
}

// ---- Blitter main loops -----------------------------------------------------------------

struct LoopFamily {
  model::Family m;  // bpp 2 with type 13 or 14: packed YUV (the SIMD loops copy like the portable)
  YUVBlitFamily *table;
};

std::vector<LoopFamily> loop_families() {
  std::vector<LoopFamily> all;
  for (const FamilyCase &f : rgb_families()) all.push_back({f.m, f.table});
  all.push_back({{"YUY2", 2, 13, false, false, 0}, &yuv_family_yuy2});
  all.push_back({{"UYVY", 2, 14, false, false, 0}, &yuv_family_uyvy});
  return all;
}

// One main-loop call on random rows: the destination rows with guard bytes, and the cursor.
struct LoopRun {
  static constexpr size_t kGuard = 32;
  std::vector<uint8_t> dst0, dst1;
  YUVBlitCursor end;
};

// Random rows for n pixels; each starts at its own random offset, as the driver hands rows of
// any source x, and ends where its allocation ends, so that a read past it shows under ASan.
// An odd start reads one chroma sample more.
struct LoopInput {
  std::vector<uint8_t> mem[6];
  const uint8_t *y0, *y1, *a0, *a1, *u, *v;
  LoopInput(uint32_t n, bool odd, std::mt19937 &rng) {
    const uint8_t **rows[6] = {&y0, &y1, &a0, &a1, &u, &v};
    for (int i = 0; i < 6; i++) {
      const uint32_t offset = rng() % 32, bytes = i < 4 ? n : n / 2 + (odd ? 1 : 0);
      mem[i].resize(offset + bytes);
      for (auto &b : mem[i]) b = uint8_t(rng());
      *rows[i] = mem[i].data() + offset;
    }
  }
};

// One main-loop call; the destination rows start offset bytes into their guard.
LoopRun run_loop(YUVMainLoop loop, const LoopInput &in, uint32_t units, uint32_t bpp, bool alpha, uint32_t offset) {
  const size_t bytes = 2 * 4 * size_t(units) * bpp;  // room for a doubled width
  LoopRun r;
  r.dst0.assign(bytes + 2 * LoopRun::kGuard, 0xA5);
  r.dst1.assign(bytes + 2 * LoopRun::kGuard, 0xA5);
  uint8_t *d0 = r.dst0.data() + offset, *d1 = r.dst1.data() + offset;
  yuv_cursor = {};
  yuv_cursor.dst0 = d0;
  yuv_cursor.dst1 = d1;
  yuv_cursor.y0 = in.y0;
  yuv_cursor.y1 = in.y1;
  yuv_cursor.a0 = alpha ? in.a0 : nullptr;
  yuv_cursor.a1 = alpha ? in.a1 : nullptr;
  yuv_cursor.u = in.u;
  yuv_cursor.v = in.v;
  yuv_cursor.pitch = uint32_t(bytes);
  loop(units);
  r.end = yuv_cursor;
  r.end.dst0 = reinterpret_cast<uint8_t *>(r.end.dst0 - d0);
  r.end.dst1 = reinterpret_cast<uint8_t *>(r.end.dst1 - d1);
  return r;
}

// The SIMD arithmetic's pixels for one row: n pixels (each twice when wide) from x parity odd.
std::vector<uint8_t> model_row(const model::Family &fam, const uint8_t *y, const uint8_t *a, const LoopInput &in,
                               uint32_t n, bool grey, bool wide, bool odd) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t c = (i + (odd ? 1 : 0)) / 2;
    uint8_t px[4];
    model::pixel(fam, y[i], in.u[c], in.v[c], fam.alpha ? a[i] : 0, grey, true, px);
    for (int k = 0; k < (wide ? 2 : 1); k++) out.insert(out.end(), px, px + fam.bpp);
  }
  return out;
}

TEST(SimdKernels, BlitterMainLoops) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(11);
  for (const LoopFamily &f : loop_families()) {
    const bool packed = f.m.type == ZUVO_PIXEL_YUY2 || f.m.type == ZUVO_PIXEL_UYVY;
    YUV_init(uint32_t(f.m.type));
    for (int l : simd_levels()) {
      const YUVBlitLoop *simd = f.table->loops[l], *below = f.table->loops[l - 1];
      const YUVBlitLoop *portable = f.table->loops[ZUVO_CPU_LEVEL_PORTABLE];
      for (int k = 0; k < 6; k++) {
        if (simd[k].loop == below[k].loop) continue;
        const bool grey = k == YUV_LOOP_GREY || k == YUV_LOOP_GREY_WIDE;
        const bool wide = k >= YUV_LOOP_WIDE_EVEN;
        const bool odd = k == YUV_LOOP_COLOUR_ODD || k == YUV_LOOP_WIDE_ODD;
        const uint32_t step = 1u << (simd[k].group_log2 - 2);  // units per group of pixels
        // Every count of pixels left after the widest steps, with and without whole steps
        // before them, at random source and destination offsets; runs of 512 pixels and more
        // (the packed loops then convert one row after the other).
        for (uint32_t units :
             {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 24u, 40u, 128u, 134u, 135u}) {
          if (units % step) continue;
          const uint32_t n = 4 * units, offset = uint32_t(rng() % LoopRun::kGuard);
          const LoopInput in(n, odd, rng);
          const LoopRun got = run_loop(simd[k].loop, in, units, uint32_t(f.m.bpp), f.m.alpha, offset);
          const LoopRun want = run_loop(portable[k].loop, in, units, uint32_t(f.m.bpp), f.m.alpha, offset);
          std::string what = std::string(f.m.name) + " level " + std::to_string(l) + " loop " +
                             std::to_string(k) + " units " + std::to_string(units) + " offset " +
                             std::to_string(offset);
          EXPECT_EQ(0, std::memcmp(&got.end, &want.end, sizeof got.end)) << what << ": cursor";
          if (packed) {
            EXPECT_EQ(got.dst0, want.dst0) << what;
            EXPECT_EQ(got.dst1, want.dst1) << what;
            continue;
          }
          std::vector<uint8_t> row0(want.dst0.size(), 0xA5), row1(want.dst1.size(), 0xA5);
          const std::vector<uint8_t> m0 = model_row(f.m, in.y0, in.a0, in, n, grey, wide, odd);
          const std::vector<uint8_t> m1 = model_row(f.m, in.y1, in.a1, in, n, grey, wide, odd);
          std::copy(m0.begin(), m0.end(), row0.begin() + offset);
          std::copy(m1.begin(), m1.end(), row1.begin() + offset);
          EXPECT_EQ(got.dst0, row0) << what;
          EXPECT_EQ(got.dst1, row1) << what;
        }
      }
    }
  }
}

// The several-pair forms of the main loops against the portable loop called for each pair, on
// row pairs with gaps between the rows, byte for byte over the whole destination (guards,
// gaps): every count of pixels the loop test takes, one to three pairs.  Each plane ends where
// its last row ends, so that a read past it shows under ASan.
TEST(SimdKernels, BlitterRowPairLoops) {
  SKIP_WITHOUT_SIMD();
  std::mt19937 rng(17);
  for (const LoopFamily &f : loop_families()) {
    YUV_init(uint32_t(f.m.type));
    const YUVBlitLoop *portable = f.table->loops[ZUVO_CPU_LEVEL_PORTABLE];
    for (int l : simd_levels()) {
      if (!f.table->rows[l]) continue;
      for (int k = 0; k < 6; k++) {
        const bool wide = k >= YUV_LOOP_WIDE_EVEN;
        const uint32_t step = 1u << (f.table->loops[l][k].group_log2 - 2);
        for (uint32_t units : {2u, 4u, 6u, 8u, 10u, 12u, 14u, 16u, 24u, 40u, 128u, 134u, 136u}) {
          if (units % step) continue;
          for (uint32_t pairs = 1; pairs <= 3; pairs++) {
            const uint32_t n = 4 * units, bytes = n * uint32_t(f.m.bpp) * (wide ? 2 : 1);
            const size_t dpitch = bytes + rng() % 40, ypitch = n + rng() % 40, cpitch = n / 2 + rng() % 20;
            std::vector<uint8_t> luma((2 * pairs - 1) * ypitch + n), u((pairs - 1) * cpitch + n / 2), v(u.size());
            for (auto *plane : {&luma, &u, &v})
              for (auto &b : *plane) b = uint8_t(rng());
            const size_t offset = rng() % 32, size = offset + 2 * pairs * dpitch + 32;
            std::vector<uint8_t> got(size, 0xA5), want(size, 0xA5);
            const YUVRowPairs r = {got.data() + offset, luma.data(), u.data(), v.data(), dpitch, ypitch, cpitch,
                                   units, pairs};
            f.table->rows[l][k](&r);
            for (uint32_t p = 0; p < pairs; p++) {
              yuv_cursor = {};
              yuv_cursor.dst0 = want.data() + offset + 2 * p * dpitch;
              yuv_cursor.dst1 = yuv_cursor.dst0 + dpitch;
              yuv_cursor.y0 = luma.data() + 2 * p * ypitch;
              yuv_cursor.y1 = yuv_cursor.y0 + ypitch;
              yuv_cursor.u = u.data() + p * cpitch;
              yuv_cursor.v = v.data() + p * cpitch;
              portable[k].loop(units);
            }
            ASSERT_EQ(got, want) << f.m.name << " level " << l << " loop " << k << " units " << units << " pairs "
                                 << pairs;
          }
        }
      }
    }
  }
}

}  // namespace

// Whole conversions through the driver on each level above SSE2 against the SSE2 level
// (processor mask), byte for byte: leads, tails and odd starts as the driver hands them to
// the loops, every mode, grey and the chroma swap, destinations off their alignment.
TEST(SimdKernels, BlitterLevelsAgreeThroughTheDriver) {
  SKIP_WITHOUT_SIMD();
  NoTimestampCounter pin;  // the same leads on every level
  struct Entry {
    const char *name;
    uint32_t type, bpp;
    WholeEntry whole;
  };
  std::vector<Entry> entries;
  for (const FamilyCase &f : rgb_families())
    entries.push_back({f.m.name, uint32_t(f.m.type), uint32_t(f.m.bpp), f.whole});
  entries.push_back({"YUY2", 13, 2, YUV_blit_YUY2});
  entries.push_back({"UYVY", 14, 2, YUV_blit_UYVY});
  Planes p(128, 16);
  p.randomise(21);
  struct R {
    uint32_t dx, dy, sx, sy, w, h;
  } rects[] = {{0, 0, 0, 0, 128, 16}, {1, 1, 1, 1, 117, 7}, {3, 0, 2, 3, 75, 4}, {2, 1, 5, 0, 38, 5},
               {0, 2, 3, 2, 100, 2}, {5, 0, 6, 1, 19, 3}};
  auto convert = [&](const Entry &e, uint32_t mask, const R &r, uint32_t offset, uint32_t flags) {
    CpuMask scope(mask);
    YUV_init(e.type);
    Dest d(2 * 140 * e.bpp, 40, offset);
    e.whole(d.base(), r.dx, r.dy, d.pitch, p.buf.data(), r.sx, r.sy, r.w, r.h, p.pitch, p.height, p.alpha.data(),
            flags);
    return d.mem;
  };
  for (int l : simd_levels()) {
    if (l <= ZUVO_CPU_LEVEL_SSE2) continue;
    for (const Entry &e : entries)
      for (uint32_t mode = 0; mode <= 6; ++mode)
        for (uint32_t extra : {0u, uint32_t(ZUVO_CONV_GREY), uint32_t(ZUVO_CONV_CHROMA_SWAP)})
          for (const R &r : rects) {
            const uint32_t offset = (r.dx + r.sx) % 4, flags = extra | (mode << ZUVO_CONV_MODE_SHIFT);
            ASSERT_EQ(convert(e, ZuvoCpuLevelFlags(l), r, offset, flags),
                      convert(e, ZuvoCpuLevelFlags(ZUVO_CPU_LEVEL_SSE2), r, offset, flags))
                << e.name << " level " << l << " mode " << mode << " flags " << std::hex << extra << std::dec
                << " rect " << r.sx << "," << r.sy << " " << r.w << "x" << r.h;
          }
  }
}
