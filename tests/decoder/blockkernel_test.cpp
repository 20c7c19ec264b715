// Inverse DCT, dequantisation tables, bit reader and the coefficient and residue lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/zuvo_bitreader.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_idct.h"
#include "decoder/zuvo_residue.h"
#include "decoder/zuvo_worklist.h"
#include "tests/support/zuvo_plane_writer.h"

namespace {

double A(int n) { return n == 0 ? 1.0 : std::sqrt(2.0) * std::cos(n * M_PI / 16.0); }

TEST(Idct, DcOnlyBlocksAndLowBitStores) {
  // DC d with intra table 0 gives (((d * 65536) >> 11) + 127) >> 8 everywhere, stored as its
  // low 8 bits.
  struct Case {
    int16_t dc;
    uint8_t sample;
  } cases[] = {{1024, 128}, {0, 0}, {8, 1}, {2040, 255}, {2400, 44}, {-8, 255}, {-1, 0}};
  for (const Case &c : cases) {
    int16_t coef[64] = {c.dc};
    uint8_t out[8 * 10];
    std::memset(out, 0xAA, sizeof out);
    ZuvoIDCT8x8(coef, ZuvoIntraDequant(0), out, 10);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 10; j++) EXPECT_EQ(out[i * 10 + j], j < 8 ? c.sample : 0xAA) << c.dc;
  }
}

TEST(Idct, AddAndDoubledForms) {
  int16_t coef[64] = {800};  // 100 everywhere
  uint8_t pred[64];
  for (int i = 0; i < 64; i++) pred[i] = (uint8_t)(150 + i);
  uint8_t out[64];
  ZuvoIDCT8x8Add(coef, ZuvoIntraDequant(0), out, 8, pred);
  for (int i = 0; i < 64; i++) EXPECT_EQ(out[i], (uint8_t)(pred[i] + 100));
  EXPECT_EQ(out[50], 44);  // 200 + 100

  std::mt19937 rng(5);
  int16_t c2[64] = {};
  for (int k : {0, 1, 9, 17, 40}) c2[k] = (int16_t)(rng() % 200);
  uint8_t plain[64], doubled[16 * 16];
  ZuvoIDCT8x8(c2, ZuvoIntraDequant(3), plain, 8);
  ZuvoIDCT8x8Doubled(c2, ZuvoIntraDequant(3), doubled, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) EXPECT_EQ(doubled[y * 16 + x], plain[(y / 2) * 8 + x / 2]);
}

TEST(Idct, AgreesWithOrthonormalTransform) {
  std::mt19937 rng(1);
  int checked = 0;
  for (int trial = 0; trial < 2000; trial++) {
    bool intra = trial % 2;
    unsigned q = rng() % 4;
    const uint32_t *t = intra ? ZuvoIntraDequant(q) : ZuvoResidueDequant(q);
    int16_t coef[64] = {};
    coef[0] = (int16_t)(intra ? 600 + rng() % 800 : (int)(rng() % 800) - 400);
    int n = 1 + rng() % 12;
    for (int i = 0; i < n; i++) coef[1 + rng() % 63] = (int16_t)((int)(rng() % 121) - 60);
    double ref[64];
    bool fits = true;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        double s = 0;
        for (int v = 0; v < 8; v++)
          for (int u = 0; u < 8; u++) {
            int k = 8 * v + u;
            double f = coef[k] * (double)t[k] / (65536.0 * A(v) * A(u));
            double cu = u ? 1.0 : 1.0 / std::sqrt(2.0), cv = v ? 1.0 : 1.0 / std::sqrt(2.0);
            s += cu * cv / 4 * f * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
          }
        ref[8 * y + x] = s;
        fits = fits && s > -100 && s < 100 + (intra ? 155 : 0) && (intra || true);
      }
    int32_t vals[64];
    ZuvoIDCT8x8Values(coef, t, vals);
    if (!fits) continue;
    checked++;
    for (int k = 0; k < 64; k++) ASSERT_LE(std::fabs(vals[k] - ref[k]), 1.0) << trial << " " << k;
  }
  EXPECT_GT(checked, 1000);
}

TEST(Idct, WrappingProductsStayDefined) {
  int16_t coef[64];
  for (int k = 0; k < 64; k++) coef[k] = (int16_t)(k % 2 ? 32767 : -32768);
  uint8_t out[64];
  ZuvoIDCT8x8(coef, ZuvoIntraDequant(15), out, 8);  // runs clean under UBSan
  SUCCEED();
}

TEST(Dequant, ReferenceRows) {
  struct Row {
    bool intra;
    unsigned q;
    uint32_t v[8];
  } rows[] = {
      {true, 0, {65536, 90901, 85627, 91511, 65536, 61146, 48768, 24862}},
      {true, 15, {2883584, 3999646, 3767584, 4026499, 2883584, 2690421, 2145804, 1093921}},
      {false, 0, {65536, 96582, 90979, 86695, 73728, 57928, 42118, 21472}},
      {false, 15, {2883584, 4249624, 4003058, 3814578, 3244032, 2548820, 1853194, 944750}},
  };
  for (const Row &r : rows) {
    const uint32_t *t = r.intra ? ZuvoIntraDequant(r.q) : ZuvoResidueDequant(r.q);
    for (int k = 0; k < 8; k++) EXPECT_EQ(t[k], r.v[k]) << r.intra << " q" << r.q << " k" << k;
  }
}

TEST(Dequant, ExceptionsAreOneAboveTheFormula) {
  struct E {
    bool intra;
    unsigned q, k;
    uint32_t value;
  } cases[] = {{true, 5, 33, 576654},   {true, 11, 33, 2800889}, {true, 14, 1, 3090636},
               {true, 15, 48, 3413779}, {false, 0, 18, 146839},  {false, 9, 61, 220200},
               {false, 15, 55, 753488}, {false, 11, 25, 2498515}};
  for (const E &e : cases) {
    const uint32_t *t = e.intra ? ZuvoIntraDequant(e.q) : ZuvoResidueDequant(e.q);
    EXPECT_EQ(t[e.k], e.value) << e.intra << " q" << e.q << " k" << e.k;
  }
  // Entries off the exception list follow the formula exactly: a neighbour of each case.
  static const double S[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 3.5, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
  const uint32_t *t = ZuvoResidueDequant(0);
  EXPECT_EQ(t[19], (uint32_t)std::floor(S[0] * 21 * A(2) * A(3) * 4096 + 0.5));
  EXPECT_EQ(ZuvoResidueDequant(0)[18], (uint32_t)std::floor(S[0] * 21 * A(2) * A(2) * 4096 + 0.5) + 1);
}

TEST(Dequant, EveryEntryIsTheFormulaOrOneAbove) {
  // 46 intra and 38 residue entries are listed one above the rounded formula; all others are
  // the formula itself.
  static const double S[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 3.5, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
  static const int intraM[64] = {16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27,
                                 27, 27, 26, 26, 26, 29, 29, 29, 27, 27, 27, 26, 34, 34, 34, 29,
                                 29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38, 37, 35, 35, 34,
                                 35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83};
  static const int residueM[64] = {16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21,
                                   21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,
                                   23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25, 26, 26, 26, 26,
                                   25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33};
  for (int intra = 0; intra < 2; intra++) {
    int above = 0;
    for (unsigned q = 0; q < 16; q++) {
      const uint32_t *t = intra ? ZuvoIntraDequant(q) : ZuvoResidueDequant(q);
      for (int k = 0; k < 64; k++) {
        double m = intra ? intraM[k] : residueM[k];
        uint32_t f = (uint32_t)std::floor(S[q] * m * A(k / 8) * A(k % 8) * 4096 + 0.5);
        ASSERT_TRUE(t[k] == f || t[k] == f + 1) << intra << " q" << q << " k" << k;
        above += t[k] == f + 1;
      }
    }
    EXPECT_EQ(above, intra ? 46 : 38);
  }
}

TEST(BitReader, FieldsLeastSignificantFirstAcrossWords) {
  zuvotest::BitWriter w;
  w.Put(5, 3);
  w.Put(0x1234, 15);
  w.Put(0x3FFF, 14);  // ends exactly on the word boundary
  w.Put(0x2A, 7);
  w.Align();
  auto bytes = w.Bytes();
  ASSERT_EQ(bytes.size(), 8u);
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, bytes.data(), bytes.size(), 0);
  EXPECT_EQ(ZuvoReadBits(&r, 3), 5u);
  EXPECT_EQ(ZuvoReadBits(&r, 15), 0x1234u);
  EXPECT_EQ(ZuvoReadBits(&r, 14), 0x3FFFu);
  EXPECT_EQ(ZuvoBitReaderEnd(&r), 4u);  // the second word is not taken yet
  EXPECT_EQ(ZuvoPeekBits(&r, 7), 0x2Au);
  EXPECT_EQ(ZuvoBitReaderEnd(&r), 4u);  // a peek takes nothing
  EXPECT_EQ(ZuvoReadBits(&r, 7), 0x2Au);
  EXPECT_EQ(ZuvoBitReaderEnd(&r), 8u);
  EXPECT_EQ(ZuvoBitOverrun(&r), 0u);
  EXPECT_EQ(ZuvoPeekBits(&r, 16), 0u);
  EXPECT_EQ(ZuvoBitOverrun(&r), 0u);
  EXPECT_EQ(ZuvoReadBits(&r, 25), 0u);
  EXPECT_EQ(ZuvoBitOverrun(&r), 0u);  // still inside the last word
  ZuvoReadBits(&r, 1);
  EXPECT_NE(ZuvoBitOverrun(&r), 0u);
  EXPECT_EQ(ZuvoBitReaderEnd(&r), 8u);
}

// Random field widths over short buffers of every length from every start, against bits taken
// one at a time: values, zeros past the end, the overrun one bit after the last word and the
// end offset, also where the reader loads near the end of the buffer and where it peeks.
TEST(BitReader, MatchesBitByBitNearTheEndOfEveryBuffer) {
  std::mt19937 rng(5);
  std::vector<uint8_t> bytes(40);
  for (auto &b : bytes) b = uint8_t(rng());
  for (size_t size = 0; size <= bytes.size(); size++)
    for (size_t start = 0; start <= size + 1 && start <= 9; start++) {
      const uint64_t wordBits = start < size ? 32 * ((size - start + 3) / 4) : 0;
      auto bit = [&](uint64_t i) { return start + i / 8 < size ? (bytes[start + i / 8] >> (i % 8)) & 1u : 0u; };
      ZuvoBitReader r;
      ZuvoBitReaderInit(&r, bytes.data(), size, start);
      uint64_t taken = 0;
      while (taken < wordBits + 70) {
        const uint32_t n = rng() % 33;
        uint32_t want = 0;
        for (uint32_t k = 0; k < n; k++) want |= bit(taken + k) << k;
        if (rng() % 4 == 0 && n <= 16) {
          ASSERT_EQ(ZuvoPeekBits(&r, n), want);
        }
        ASSERT_EQ(ZuvoReadBits(&r, n), want) << "size " << size << " start " << start << " at bit " << taken;
        taken += n;
        ASSERT_EQ(ZuvoBitOverrun(&r) != 0, taken > wordBits) << "size " << size << " start " << start;
        ASSERT_EQ(ZuvoBitReaderEnd(&r), start + 4 * ((std::min(taken, wordBits) + 31) / 32));
      }
    }
}

TEST(CoefficientList, RoundTripsWriterLists) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 500; trial++) {
    int16_t coef[64] = {};
    int n = rng() % 64;
    int range = trial % 3 == 0 ? 3 : trial % 3 == 1 ? 300 : 32767;
    for (int i = 0; i < n; i++) coef[1 + rng() % 63] = (int16_t)((int)(rng() % (2 * range + 1)) - range);
    zuvotest::BitWriter w;
    zuvotest::WriteDctList(w, coef);
    uint64_t bits = w.BitCount();
    w.Put(0x5, 4);  // marker behind the list
    w.Align();
    auto bytes = w.Bytes();
    ZuvoBitReader r;
    ZuvoBitReaderInit(&r, bytes.data(), bytes.size(), 0);
    int16_t got[64];
    for (int k = 0; k < 64; k++) got[k] = 77;
    ASSERT_EQ(ZuvoReadDctCoefficients(&r, got), 0);
    EXPECT_EQ(got[0], 77);  // the caller's DC stays
    for (int k = 1; k < 64; k++) ASSERT_EQ(got[k], coef[k]) << trial << " k" << k;
    EXPECT_EQ(ZuvoReadBits(&r, 4), 5u) << trial << " list took other than " << bits << " bits";
  }
}

// The coefficient list read bit by bit through the work-list walk that the compressor's writer
// drives: what the list reader must match.
struct WalkedDctList {
  ZuvoBitReader *r;
  int16_t *coef;
  unsigned plane;
  int EntryBit(unsigned, unsigned) { return (int)ZuvoReadBit(r); }
  int MemberBit(unsigned) { return (int)ZuvoReadBit(r); }
  bool Value(unsigned index) {
    int32_t m = (int32_t)ZuvoReadBits(r, plane) + (1 << plane);
    coef[ZuvoCoefficientOrder[index]] = (int16_t)(ZuvoReadBit(r) ? -m : m);
    return true;
  }
};

int ReadWalkedDctList(ZuvoBitReader *r, int16_t coef[64]) {
  std::fill(coef + 1, coef + 64, 0);
  unsigned planes = ZuvoReadBits(r, 4);
  ZuvoWorkList list;
  ZuvoWorkListStartCoefficients(&list);
  WalkedDctList walked{r, coef, 0};
  for (unsigned b = planes; b-- > 0;) {
    walked.plane = b;
    ZuvoWalkWorkList(&list, walked);
    if (ZuvoBitOverrun(r)) break;
  }
  return ZuvoBitOverrun(r) ? -1 : 0;
}

TEST(CoefficientList, MatchesTheWalkOnAnyBits) {
  // Random bits of every density (dense ones make every tree significant at once, sparse ones
  // leave entries for many planes), every plane count, buffers that end inside the list: the
  // same coefficients, bits taken, end offset and damage report as the walk.
  std::mt19937 rng(29);
  for (int trial = 0; trial < 20000; trial++) {
    const uint32_t density = 1 + rng() % 15;  // chance of a 1 bit, in sixteenths
    std::vector<uint8_t> bytes(rng() % 48);
    for (auto &byte : bytes)
      for (int k = 0; k < 8; k++) byte |= (uint8_t)((rng() % 16 < density) << k);
    if (!bytes.empty()) bytes[0] = (uint8_t)((bytes[0] & 0xF0) | (trial % 16));
    const size_t start = bytes.empty() ? 0 : rng() % 2 * 4 % (bytes.size() + 1);
    ZuvoBitReader want, got;
    ZuvoBitReaderInit(&want, bytes.data(), bytes.size(), start);
    ZuvoBitReaderInit(&got, bytes.data(), bytes.size(), start);
    (void)ZuvoReadBits(&want, rng() % 5);  // off the byte grid
    got = want;
    int16_t a[64], b[64];
    std::fill(a, a + 64, 99);
    std::fill(b, b + 64, 99);
    ASSERT_EQ(ZuvoReadDctCoefficients(&got, a), ReadWalkedDctList(&want, b)) << trial;
    for (int k = 0; k < 64; k++) ASSERT_EQ(a[k], b[k]) << trial << " at " << k;
    ASSERT_EQ(ZuvoBitsTaken(&got), ZuvoBitsTaken(&want)) << trial;
    ASSERT_EQ(ZuvoBitReaderEnd(&got), ZuvoBitReaderEnd(&want)) << trial;
  }
}

TEST(CoefficientList, PlaneCountsDecideWhatIsRead) {
  // P = 0: only the 4 bits.  P = 1: one bit per entry and values of magnitude 1.
  int16_t zero[64] = {};
  zuvotest::BitWriter w0;
  zuvotest::WriteDctList(w0, zero);
  EXPECT_EQ(w0.BitCount(), 4u);
  int16_t one[64] = {};
  one[1] = -1;
  zuvotest::BitWriter w1;
  zuvotest::WriteDctList(w1, one);
  // 4 + three trees (0) + index 1: entry bit, sign; indices 2 and 3: entry bits.
  EXPECT_EQ(w1.BitCount(), 4u + 3 + 2 + 2);
}

TEST(ResidueList, RoundTripsAndAdds) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 500; trial++) {
    int8_t res[64] = {};
    int n = 1 + rng() % 20;
    int range = trial % 2 ? 7 : 127;
    for (int i = 0; i < n; i++) res[rng() % 64] = (int8_t)((int)(rng() % (2 * range + 1)) - range);
    zuvotest::BitWriter w;
    zuvotest::WriteResidueList(w, res);
    w.Put(0x9, 4);
    w.Align();
    auto bytes = w.Bytes();
    ZuvoBitReader r;
    ZuvoBitReaderInit(&r, bytes.data(), bytes.size(), 0);
    uint32_t limit = ZuvoReadBits(&r, 7);
    uint8_t pred[64], out[8 * 12];
    for (int i = 0; i < 64; i++) pred[i] = (uint8_t)(rng() % 256);
    ASSERT_EQ(ZuvoAddResidue(out, 12, pred, &r, limit), 0);
    for (int i = 0; i < 64; i++) ASSERT_EQ(out[(i / 8) * 12 + i % 8], (uint8_t)(pred[i] + res[i])) << trial;
    EXPECT_EQ(ZuvoReadBits(&r, 4), 9u) << trial;
  }
}

TEST(ResidueList, LimitStopsAfterValueChanges) {
  int8_t res[64] = {};
  res[0] = 5;  // coding index 0
  res[1] = -3;
  zuvotest::BitWriter w;
  zuvotest::WriteResidueList(w, res, 0);  // k = 0: only the first change
  w.Put(0xA, 4);
  w.Align();
  auto bytes = w.Bytes();
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, bytes.data(), bytes.size(), 0);
  EXPECT_EQ(ZuvoReadBits(&r, 7), 0u);
  int8_t got[64] = {};
  ASSERT_EQ(ZuvoReadCoefficients(&r, got, 0), 0);
  EXPECT_EQ(got[0], 4);  // became significant at step 4, nothing more read
  for (int c = 1; c < 64; c++) EXPECT_EQ(got[c], 0);
  EXPECT_EQ(ZuvoReadBits(&r, 4), 0xAu);
}

TEST(ResidueList, EightBitStepsWrap) {
  // c = 7: the first step is -128; group 0..3 gets index 0 at once with sign 0.
  zuvotest::BitWriter w;
  w.Put(7, 3);        // c
  w.Put(0, 3);        // three trees: nothing
  w.PutBit(1);        // group 0..3
  w.PutBit(0);        // index 0 now
  w.PutBit(0);        // sign 0: value = step = -128
  w.Align();
  auto bytes = w.Bytes();
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, bytes.data(), bytes.size(), 0);
  int8_t got[64] = {};
  ASSERT_EQ(ZuvoReadCoefficients(&r, got, 0), 0);
  EXPECT_EQ(got[0], -128);
}

TEST(ResidueList, TruncatedStreamIsReported) {
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, bytes, sizeof bytes, 0);
  int8_t got[64] = {};
  EXPECT_EQ(ZuvoReadCoefficients(&r, got, 127), -1);
  int16_t coef[64];
  ZuvoBitReaderInit(&r, bytes, sizeof bytes, 0);
  EXPECT_EQ(ZuvoReadDctCoefficients(&r, coef), -1);
}

}  // namespace
