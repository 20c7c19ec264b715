// Plane bit stream and plane decoding, from fixtures made by the test plane writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_codes.h"
#include "decoder/zuvo_idct.h"
#include "decoder/zuvo_plane.h"
#include "decoder/zuvo_plane_video.h"
#include "tests/support/zuvo_plane_writer.h"

namespace {

using zuvotest::Block;
using zuvotest::PlaneSpec;

// ---- code tables and code-table choices ----

TEST(CodeTables, CompletePrefixCodesWithStatedLongest) {
  for (int t = 0; t < 16; t++) {
    double kraft = 0;
    int longest = 0;
    for (int i = 0; i < 16; i++) {
      const ZuvoCode &a = ZuvoCodes[t][i];
      EXPECT_EQ(a.length, zuvotest::kCodes[t][i].length);
      EXPECT_EQ(a.value, zuvotest::kCodes[t][i].value);
      kraft += 1.0 / (1 << a.length);
      longest = std::max(longest, (int)a.length);
      ASSERT_LT(a.value, 1 << a.length);
      for (int j = 0; j < 16; j++) {
        const ZuvoCode &b = ZuvoCodes[t][j];
        if (i == j || b.length < a.length) continue;
        EXPECT_NE(b.value & ((1 << a.length) - 1), a.value) << "table " << t << ": code " << i << " prefixes " << j;
      }
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << t;
    EXPECT_EQ(longest, ZuvoCodeLongest[t]) << t;
  }
  static const int stated[16] = {4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7};
  for (int t = 0; t < 16; t++) EXPECT_EQ(ZuvoCodeLongest[t], stated[t]);
}

TEST(CodeTables, RunScansArePermutations) {
  for (int s = 0; s < 16; s++) {
    std::set<int> seen(ZuvoRunScan[s], ZuvoRunScan[s] + 64);
    EXPECT_EQ(seen.size(), 64u) << s;
    EXPECT_TRUE(std::equal(ZuvoRunScan[s], ZuvoRunScan[s] + 64, zuvotest::kRunScan[s]));
  }
  std::set<int> order(ZuvoCoefficientOrder, ZuvoCoefficientOrder + 64);
  EXPECT_EQ(order.size(), 64u);
  for (int j = 0; j < 32; j++) EXPECT_EQ(ZuvoCoefficientOrder[2 * j] + 1, ZuvoCoefficientOrder[2 * j + 1]);
}

// The signed form of a slot (the motion bundles' values) against the code read value by value:
// every table, maps with 0 at every place, every 8-bit look-ahead.
TEST(CodeTables, SignedFormMatchesTheCodeAndItsSign) {
  std::mt19937 rng(11);
  for (int t = 0; t < 16; t++)
    for (int zeroAt = 0; zeroAt < 16; zeroAt++) {
      ZuvoCodeSlot slot;
      slot.table = (uint8_t)t;
      slot.longest = ZuvoCodeLongest[t];
      for (int i = 0; i < 16; i++) slot.map[i] = (uint8_t)i;
      std::shuffle(slot.map, slot.map + 16, rng);
      std::swap(*std::find(slot.map, slot.map + 16, 0), slot.map[zeroAt]);
      ZuvoSignedCodes codes;
      ZuvoSignedCodesInit(&codes, &slot);
      for (uint32_t bits = 0; bits < 256; bits++) {
        const uint8_t bytes[4] = {(uint8_t)bits, 0, 0, 0};
        ZuvoBitReader r;
        ZuvoBitReaderInit(&r, bytes, 4, 0);
        const int m = (int)ZuvoDecodeValue(&r, &slot);
        const int want = m && ZuvoReadBit(&r) ? -m : m;
        ASSERT_EQ((int8_t)(codes.entry[bits] & 255), want) << "table " << t << " bits " << bits;
        ASSERT_EQ(codes.entry[bits] >> 8, ZuvoBitsTaken(&r)) << "table " << t << " bits " << bits;
      }
    }
}

struct SlotResult {
  int status;
  uint64_t bits;
  std::array<int, 16> map;
};
SlotResult ReadSlot(const zuvotest::BitWriter &w) {
  auto bytes = w.Bytes();
  bytes.resize(bytes.size() + 4);
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, bytes.data(), bytes.size(), 0);
  ZuvoCodeSlot slot;
  SlotResult out;
  out.status = ZuvoReadCodeTable(&r, &slot);
  out.bits = ZuvoBitsTaken(&r);
  for (int i = 0; i < 16; i++) out.map[i] = slot.map[i];
  return out;
}

TEST(CodeTableChoice, FormsAndTheirLengths) {
  std::array<int, 16> identity;
  for (int i = 0; i < 16; i++) identity[i] = i;
  {  // table 0: 4 bits, identity
    zuvotest::BitWriter w;
    w.Put(0, 4);
    SlotResult s = ReadSlot(w);
    EXPECT_EQ(s.bits, 4u);
    EXPECT_EQ(s.map, identity);
  }
  {  // merge form, d = 0, pair bits 0: 4 + 1 + 2 + 8 bits, identity
    zuvotest::BitWriter w;
    w.Put(3, 4), w.PutBit(0), w.Put(0, 2), w.Put(0, 8);
    SlotResult s = ReadSlot(w);
    EXPECT_EQ(s.bits, 15u);
    EXPECT_EQ(s.map, identity);
  }
  {  // list form, n = 7
    zuvotest::Slot slot;
    slot.table = 9;
    slot.form = zuvotest::Slot::kList;
    slot.list = {15, 3, 8, 0, 12, 1, 7, 9};
    zuvotest::BitWriter w;
    zuvotest::WriteSlot(w, slot);
    SlotResult s = ReadSlot(w);
    std::array<int, 16> want = {15, 3, 8, 0, 12, 1, 7, 9, 2, 4, 5, 6, 10, 11, 13, 14};
    EXPECT_EQ(s.map, want);
    EXPECT_EQ(s.bits, 4u + 1 + 3 + 32);
    slot.list = {6};  // n = 0: one value first
    zuvotest::BitWriter w1;
    zuvotest::WriteSlot(w1, slot);
    std::array<int, 16> want1 = {6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(ReadSlot(w1).map, want1);
  }
  {  // a repeated list value is damage; the map stays a permutation of 16
    zuvotest::BitWriter w;
    w.Put(5, 4), w.PutBit(1), w.Put(7, 3);
    for (int i = 0; i < 8; i++) w.Put(i % 2 ? 4 : 2, 4);
    SlotResult s = ReadSlot(w);
    EXPECT_EQ(s.status, -1);
    std::set<int> seen(s.map.begin(), s.map.end());
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_EQ(s.map[0], 2);
    EXPECT_EQ(s.map[1], 4);
  }
}

TEST(CodeTableChoice, MergeMapsRoundTrip) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; trial++) {
    zuvotest::Slot slot;
    slot.table = 1 + rng() % 15;
    slot.form = zuvotest::Slot::kMerge;
    slot.levels = trial % 4;
    // A reachable map: shuffle each pair, then merge groups by random interleaving.
    std::vector<std::vector<int>> groups;
    for (int p = 0; p < 8; p++) groups.push_back(rng() % 2 ? std::vector<int>{2 * p, 2 * p + 1} : std::vector<int>{2 * p + 1, 2 * p});
    for (int l = 0; l < slot.levels; l++) {
      std::vector<std::vector<int>> next;
      for (size_t g = 0; g < groups.size(); g += 2) {
        std::vector<int> a = groups[g], b = groups[g + 1], m;
        size_t ia = 0, ib = 0;
        while (ia < a.size() || ib < b.size()) {
          bool fromB = ia == a.size() || (ib < b.size() && rng() % 2);
          m.push_back(fromB ? b[ib++] : a[ia++]);
        }
        next.push_back(m);
      }
      groups = next;
    }
    int k = 0;
    for (auto &g : groups)
      for (int v : g) slot.map[k++] = v;
    zuvotest::BitWriter w;
    zuvotest::WriteSlot(w, slot);
    SlotResult s = ReadSlot(w);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.map, slot.map) << trial;
    EXPECT_EQ(s.bits, w.BitCount()) << trial;
  }
}

// ---- decoding planes ----

struct Decoded {
  int status;
  std::vector<uint8_t> out, map;
  uint32_t unchanged;
  size_t next, size;
};

struct Work {
  std::vector<std::vector<uint8_t>> bufs;
  ZuvoPlaneWork w{};
  explicit Work(uint32_t width, uint8_t fill = 0) {
    uint32_t sizes[ZUVO_BUNDLE_COUNT];
    ZuvoBundleSizes(width, sizes);
    bufs.resize(ZUVO_BUNDLE_COUNT);
    for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
      bufs[k].assign(sizes[k], fill);
      w.buffer[k] = bufs[k].data();
      w.size[k] = sizes[k];
    }
  }
};

// Decodes a Y-type plane (scale 1) of spec's size, pitch = width + 8, over `ref`; the output
// starts filled with 0xEE, the work buffers with workFill.
Decoded DecodeBytes(const std::vector<uint8_t> &bytes, int width, int height, const std::vector<uint8_t> &ref,
                    uint32_t flags = 0, uint32_t scale = 1, uint8_t workFill = 0) {
  uint32_t pitch = width + 8;
  Decoded d;
  d.out.assign(pitch * height, 0xEE);
  uint32_t mapPitch = scale == 1 ? (width + 15) / 16 : width / 8;
  uint32_t mapRows = scale == 1 ? (height + 15) / 16 : height / 8;
  d.map.assign(mapPitch * mapRows, 0);
  ZuvoPlaneTarget t{d.out.data(), ref.data(), pitch, (uint32_t)width, (uint32_t)height, d.map.data(), mapPitch, mapRows, scale};
  Work work(pitch, workFill);
  d.size = bytes.size();
  d.status = ZuvoDecodePlane(bytes.data(), bytes.size(), 0, &t, &work.w, flags, &d.unchanged, &d.next);
  return d;
}
std::vector<uint8_t> RefPlane(int width, int height) {
  std::vector<uint8_t> ref((width + 8) * height);
  for (size_t i = 0; i < ref.size(); i++) ref[i] = (uint8_t)(i * 7 + i / 13);
  return ref;
}
Decoded Decode(const PlaneSpec &spec, const std::vector<uint8_t> &ref) {
  auto bytes = zuvotest::WritePlane(spec);
  return DecodeBytes(bytes, spec.width, spec.height, ref, spec.versionI ? 0 : ZUVO_PLANE_OPEN_OLD_VERSION);
}
uint8_t At(const Decoded &d, int width, int x, int y) { return d.out[y * (width + 8) + x]; }

std::array<int16_t, 64> SomeCoefficients(int seed) {
  std::mt19937 rng(seed);
  std::array<int16_t, 64> c{};
  for (int i = 0; i < 6; i++) c[1 + rng() % 63] = (int16_t)((int)(rng() % 61) - 30);
  return c;
}
std::array<int8_t, 64> SomeResidue(int seed) {
  std::mt19937 rng(seed);
  std::array<int8_t, 64> r{};
  for (int i = 0; i < 10; i++) r[rng() % 64] = (int8_t)((int)(rng() % 101) - 50);
  return r;
}

// Each block type at block (1, 1) of a 32x16 plane whose other blocks are skips; the expected
// 8x8 result is computed here from the block's description.
TEST(PlaneDecode, EveryBlockType) {
  const int W = 32, H = 16;
  auto ref = RefPlane(W, H);
  uint8_t pix[64];
  for (int i = 0; i < 64; i++) pix[i] = (uint8_t)(i % 5 == 0 ? 9 : 40 + i);
  auto refAt = [&](int x, int y) { return ref[y * (W + 8) + x]; };
  struct Case {
    const char *name;
    Block block;
    std::function<int(int, int)> want;  // pixel (x, y) inside the block, -1 = untouched
  };
  std::array<int16_t, 64> coef = SomeCoefficients(1);
  std::array<int16_t, 64> dcOnly{};
  auto res = SomeResidue(2);
  int16_t c5[64];
  std::copy(coef.begin(), coef.end(), c5);
  c5[0] = 900;
  uint8_t intra[64];
  ZuvoIDCT8x8(c5, ZuvoIntraDequant(4), intra, 8);
  int16_t c7[64];
  std::copy(coef.begin(), coef.end(), c7);
  c7[0] = -37;
  int32_t resDct[64];
  ZuvoIDCT8x8Values(c7, ZuvoResidueDequant(9), resDct);
  std::array<uint8_t, 8> mask = {0x01, 0x80, 0xFF, 0x00, 0x55, 0xAA, 0x0F, 0xF0};
  std::vector<Case> cases = {
      {"skip", zuvotest::Skip(), [&](int x, int y) { return refAt(8 + x, 8 + y); }},
      {"motion", zuvotest::Motion(-8, -5), [&](int x, int y) { return refAt(x, 3 + y); }},
      {"motion right", zuvotest::Motion(5, 0), [&](int x, int y) { return refAt(13 + x, 8 + y); }},
      {"run", zuvotest::Run(7, pix), [&](int x, int y) { return pix[8 * y + x]; }},
      {"run scan 13", zuvotest::Run(13, pix), [&](int x, int y) { return pix[8 * y + x]; }},
      {"residue", zuvotest::Residue(3, -8, res),
       [&](int x, int y) { return (uint8_t)(refAt(11 + x, y) + res[8 * y + x]); }},
      {"intra", zuvotest::Intra(900, 4, coef), [&](int x, int y) { return intra[8 * y + x]; }},
      {"intra dc only", zuvotest::Intra(1024, 0, dcOnly), [&](int, int) { return 128; }},
      {"fill", zuvotest::Fill(77), [&](int, int) { return 77; }},
      {"residue dct", zuvotest::ResidueDct(15, 0, -37, 9, coef),
       [&](int x, int y) { return (uint8_t)(refAt(23 + x, 8 + y) + resDct[8 * y + x]); }},
      {"two-colour", zuvotest::TwoColour(10, 250, mask),
       [&](int x, int y) { return (mask[y] >> x) & 1 ? 250 : 10; }},
      {"raw", zuvotest::Raw(pix), [&](int x, int y) { return pix[8 * y + x]; }},
  };
  for (int t = 10; t <= 11; t++) {
    Block b;
    b.type = t;
    cases.push_back({"meaningless type", b, [](int, int) { return 0xEE; }});
  }
  // Each block's values once as a chunk of one value and once in the chunks' general form.
  for (int form = 0; form < 2; form++) {
    for (const Case &c : cases) {
      PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
      spec.rows[1][1] = c.block;
      spec.fillChunks = form == 0;
      Decoded d = Decode(spec, ref);
      ASSERT_EQ(d.status, ZUVO_PLANE_OK) << c.name << " form " << form;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          bool inside = x >= 8 && x < 16 && y >= 8;
          int want = inside ? c.want(x - 8, y - 8) : refAt(x, y);
          ASSERT_EQ(At(d, W, x, y), want) << c.name << " form " << form << " at " << x << "," << y;
        }
      bool marks = c.block.type != 0 && c.block.type < 10;
      EXPECT_EQ(d.map[0], marks ? 1 : 0) << c.name;
      EXPECT_EQ(d.map[1], 0) << c.name;
      // Skips count when their area is still unmarked: all 8 blocks, or all but the one of
      // area 0 decoded after block (1, 1), which is not a skip.
      EXPECT_EQ(d.unchanged, c.block.type == 0 ? 8u : 7u) << c.name;
      EXPECT_EQ(d.next, d.size) << c.name;
    }
  }
}

TEST(PlaneDecode, ScaledBlocks) {
  const int W = 48, H = 32;
  auto ref = RefPlane(W, H);
  uint8_t pix[64];
  for (int i = 0; i < 64; i++) pix[i] = (uint8_t)(3 * i + 1);
  std::array<uint8_t, 8> mask = {0x0F, 0xF0, 0x33, 0xCC, 0x01, 0x02, 0x04, 0x08};
  int16_t c5[64] = {700};
  c5[1] = 12;
  c5[8] = -9;
  uint8_t intra[64];
  ZuvoIDCT8x8(c5, ZuvoIntraDequant(2), intra, 8);
  std::array<int16_t, 64> ac{};
  ac[1] = 12, ac[8] = -9;
  struct Case {
    Block inner;
    std::function<int(int, int)> want;
  } cases[] = {
      {zuvotest::Fill(200), [](int, int) { return 200; }},
      {zuvotest::Raw(pix), [&](int x, int y) { return pix[8 * y + x]; }},
      {zuvotest::Run(4, pix), [&](int x, int y) { return pix[8 * y + x]; }},
      {zuvotest::TwoColour(5, 6, mask), [&](int x, int y) { return (mask[y] >> x) & 1 ? 6 : 5; }},
      {zuvotest::Intra(700, 2, ac), [&](int x, int y) { return intra[8 * y + x]; }},
  };
  for (const Case &c : cases) {
    // Row 0: skip, scaled (columns 1-2), skip, skip; row 1: skip, scaled (odd), skip, skip.
    PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
    spec.rows[0] = {zuvotest::Skip(), zuvotest::Scaled(c.inner), zuvotest::Skip(), zuvotest::Skip(), zuvotest::Skip()};
    spec.rows[1] = {zuvotest::Skip(), zuvotest::ScaledOdd(), zuvotest::Skip(), zuvotest::Skip(), zuvotest::Skip()};
    Decoded d = Decode(spec, ref);
    ASSERT_EQ(d.status, ZUVO_PLANE_OK) << c.inner.type;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        bool inside = x >= 8 && x < 24 && y < 16;
        int want = inside ? c.want((x - 8) / 2, y / 2) : ref[y * (W + 8) + x];
        ASSERT_EQ(At(d, W, x, y), want) << c.inner.type << " at " << x << "," << y;
      }
    // Block columns 1 and 2 fall in areas 0 and 1 of map row 0.
    EXPECT_EQ(d.map[0], 1);
    EXPECT_EQ(d.map[1], 1);
    EXPECT_EQ(d.map[2], 0);
    EXPECT_EQ(d.map[3], 0);
  }
}

// Sub-types other than run, intra DCT, fill, two-colour and raw take no data and write
// nothing, whatever their namesake block type would take; the blocks around them, and the
// bundles and stream after them, read as written.
TEST(PlaneDecode, ScaledSubTypesWithoutData) {
  const int W = 48, H = 32;
  auto ref = RefPlane(W, H);
  std::array<int8_t, 64> res = SomeResidue(3);
  Block kinds[] = {zuvotest::Skip(), zuvotest::Motion(2, -1), zuvotest::Residue(1, 1, res),
                   zuvotest::ResidueDct(-1, 0, 40, 3, SomeCoefficients(4)), Block{}, Block{}, Block{}};
  kinds[4].type = 10;
  kinds[5].type = 11;
  kinds[6].type = 15;
  uint8_t pix[64];
  for (int i = 0; i < 64; i++) pix[i] = (uint8_t)(100 + i);
  for (const Block &inner : kinds) {
    PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
    // A fill, the scaled block, a raw block after it; in the odd row a run block after it.
    spec.rows[0] = {zuvotest::Fill(33), zuvotest::Scaled(inner), zuvotest::Raw(pix), zuvotest::Skip(), zuvotest::Skip()};
    spec.rows[1] = {zuvotest::Skip(), zuvotest::ScaledOdd(), zuvotest::Run(5, pix), zuvotest::Fill(44), zuvotest::Skip()};
    Decoded d = Decode(spec, ref);
    ASSERT_EQ(d.status, ZUVO_PLANE_OK) << inner.type;
    EXPECT_EQ(d.next, d.size) << inner.type;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        int want = ref[y * (W + 8) + x];
        if (x >= 8 && x < 24 && y < 16) want = 0xEE;  // the scaled area is not written
        if (x < 8 && y < 8) want = 33;
        if (x >= 24 && x < 32 && y < 16) want = pix[8 * (y % 8) + (x - 24)];
        if (x >= 32 && x < 40 && y >= 8 && y < 16) want = 44;
        ASSERT_EQ(At(d, W, x, y), want) << inner.type << " at " << x << "," << y;
      }
    EXPECT_EQ(d.map[0], 1);  // a scaled block marks its area whatever it writes
    EXPECT_EQ(d.map[1], 1);
  }
}

TEST(PlaneDecode, ScaledBlocksMarkChromaAreas) {
  const int W = 32, H = 16;
  auto ref = RefPlane(W, H);
  PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
  spec.rows[0] = {zuvotest::Skip(), zuvotest::Skip(), zuvotest::Scaled(zuvotest::Fill(1))};
  spec.rows[1] = {zuvotest::Fill(3), zuvotest::Skip(), zuvotest::ScaledOdd()};
  auto bytes = zuvotest::WritePlane(spec);
  Decoded d = DecodeBytes(bytes, W, H, ref, 0, 2);
  ASSERT_EQ(d.status, ZUVO_PLANE_OK);
  std::vector<uint8_t> want = {0, 0, 1, 1, 1, 0, 1, 1};
  EXPECT_EQ(d.map, want);
  EXPECT_EQ(d.unchanged, 3u);
}

TEST(PlaneDecode, OldVersionColourCoding) {
  const int W = 8, H = 8;
  auto ref = RefPlane(W, H);
  // Colours as versions f, g and h code them: v < 128 gives 128 + v, else 256 - v.
  uint8_t pix[64];
  const uint8_t colours[] = {128, 255, 1, 129, 200, 64};
  for (int i = 0; i < 64; i++) pix[i] = colours[i % 6];
  PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Raw(pix), false);
  Decoded d = Decode(spec, ref);
  ASSERT_EQ(d.status, ZUVO_PLANE_OK);
  for (int i = 0; i < 64; i++) EXPECT_EQ(At(d, W, i % 8, i / 8), pix[i]);
  // The same bytes read as version i give the coded values themselves.
  auto bytes = zuvotest::WritePlane(spec);
  Decoded asI = DecodeBytes(bytes, W, H, ref, 0);
  const uint8_t coded[] = {0, 127, 255, 1, 72, 192};
  for (int i = 0; i < 64; i++) EXPECT_EQ(At(asI, W, i % 8, i / 8), coded[i % 6]);
}

TEST(PlaneDecode, ChunksSpanRowsAndSplitAtLimits) {
  // 64 wide: a raw row takes 512 colours and a chunk holds at most 1023, so every row gets a
  // chunk of its own; type repeats and non-identity tables on every slot.
  const int W = 64, H = 48;
  auto ref = RefPlane(W, H);
  std::mt19937 rng(9);
  PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
  for (auto &row : spec.rows)
    for (auto &b : row) {
      uint8_t pix[64];
      for (auto &p : pix) p = (uint8_t)(rng() % 256);
      int k = rng() % 6;
      b = k == 0 ? zuvotest::Raw(pix) : k == 1 ? zuvotest::Fill(rng() % 256) : k == 2 ? zuvotest::Motion(0, 0)
                                                      : k == 3 ? zuvotest::Run(rng() % 16, pix) : zuvotest::Skip();
    }
  spec.fillChunks = false;
  for (int i = 0; i < 23; i++) {
    zuvotest::Slot &s = spec.slots[i];
    s.table = (i * 5) % 16;
    s.form = zuvotest::Slot::kList;
    s.list = {i % 16, (i + 7) % 16};
  }
  Decoded d = Decode(spec, ref);
  ASSERT_EQ(d.status, ZUVO_PLANE_OK);
  spec.slots = {};
  Decoded plain = Decode(spec, ref);
  ASSERT_EQ(plain.status, ZUVO_PLANE_OK);
  EXPECT_EQ(d.out, plain.out);
  EXPECT_EQ(d.map, plain.map);
}

TEST(PlaneDecode, TypeRepeats) {
  // n leading skips in a 384-wide row, then fills: the skips are coded as repeats of the
  // chunk's starting value 0 (escapes for 4, 8, 12 and 32 copies) and plain values.
  const int W = 384, H = 8;
  auto ref = RefPlane(W, H);
  for (int n : {4, 8, 12, 13, 45}) {
    PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
    for (int c = n; c < 48; c++) spec.rows[0][c] = zuvotest::Fill(c);
    spec.fillChunks = false;
    Decoded d = Decode(spec, ref);
    ASSERT_EQ(d.status, ZUVO_PLANE_OK) << n;
    EXPECT_EQ(At(d, W, n * 8, 0), n);
    EXPECT_EQ(At(d, W, 47 * 8 + 7, 7), 47);
    EXPECT_EQ(At(d, W, (n - 1) * 8, 0), ref[(n - 1) * 8]);
    EXPECT_EQ(d.unchanged, (uint32_t)n);  // every skip comes before the first marked area
  }
  // A repeat passing the chunk's count is damage: 2 types, coded as "12" (four copies).
  zuvotest::BitWriter w;
  for (int i = 0; i < 23; i++) w.Put(0, 4);
  w.Put(2, 10), w.PutBit(0), w.Put(12, 4);
  w.Align();
  auto bytes = w.Bytes();
  EXPECT_EQ(DecodeBytes(bytes, 16, 8, RefPlane(16, 8)).status, ZUVO_PLANE_BAD_REPEAT);
  // A list-form map repeating a value is damage too.
  zuvotest::BitWriter m;
  m.Put(1, 4), m.PutBit(1), m.Put(1, 3), m.Put(3, 4), m.Put(3, 4);
  for (int i = 1; i < 23; i++) m.Put(0, 4);
  m.Align();
  auto mb = m.Bytes();
  EXPECT_EQ(DecodeBytes(mb, 16, 8, RefPlane(16, 8)).status, ZUVO_PLANE_BAD_MAP);
}

TEST(PlaneDecode, DcValuesAcrossGroupsAndChunks) {
  // 2 rows of 20 DC-only blocks: intra DCs (unsigned, 11 bits) and residue DCs (signed) with
  // runs of equal values (groups coded with 0 bits), small and large steps.
  const int W = 160, H = 16;
  auto ref = RefPlane(W, H);
  const int intraDc[20] = {0, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 5, 6, 1000, 999, 1024, 1024, 1, 2, 3, 1500, 7};
  const int resDc[20] = {-1023, 1023, 0, 0, 0, 0, 0, 0, 0, 0, -5, 5, -300, 301, 17, 17, 17, -17, 0, 2};
  PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Skip());
  for (int c = 0; c < 20; c++) {
    spec.rows[0][c] = zuvotest::Intra(intraDc[c], 0);
    spec.rows[1][c] = zuvotest::ResidueDct(0, 0, resDc[c], 0);
  }
  Decoded d = Decode(spec, ref);
  ASSERT_EQ(d.status, ZUVO_PLANE_OK);
  for (int c = 0; c < 20; c++) {
    EXPECT_EQ(At(d, W, 8 * c + 3, 4), (uint8_t)((32 * intraDc[c] + 127) >> 8)) << c;
    int add = (32 * resDc[c] + 127) >> 8;
    EXPECT_EQ(At(d, W, 8 * c + 5, 10), (uint8_t)(ref[10 * (W + 8) + 8 * c + 5] + add)) << c;
  }
}

TEST(PlaneDecode, InPlaceDecodingOfKeyFrames) {
  // Movies of key frames only decode with the output as its own reference.
  const int W = 32, H = 16;
  uint8_t pix[64];
  for (int i = 0; i < 64; i++) pix[i] = (uint8_t)(i * 3);
  PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Fill(50));
  spec.rows[0][1] = zuvotest::Raw(pix);
  spec.rows[1][2] = zuvotest::Motion(-8, -8);  // copies the raw block from the same buffer
  spec.rows[1][3] = zuvotest::Intra(640, 1, SomeCoefficients(3));
  auto bytes = zuvotest::WritePlane(spec);
  auto ref = RefPlane(W, H);
  Decoded apart = DecodeBytes(bytes, W, H, ref);
  ASSERT_EQ(apart.status, ZUVO_PLANE_OK);
  std::vector<uint8_t> plane(apart.out.size(), 0);
  std::vector<uint8_t> map(2, 0);
  ZuvoPlaneTarget t{plane.data(), plane.data(), W + 8, W, H, map.data(), 2, 1, 1};
  Work work(W + 8);
  uint32_t unchanged;
  size_t next;
  ASSERT_EQ(ZuvoDecodePlane(bytes.data(), bytes.size(), 0, &t, &work.w, 0, &unchanged, &next), ZUVO_PLANE_OK);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      bool moved = x >= 16 && x < 24 && y >= 8;  // from the raw block of this very plane
      int want = moved ? pix[(y - 8) * 8 + x - 16] : At(apart, W, x, y);
      ASSERT_EQ(plane[y * (W + 8) + x], want) << x << "," << y;
    }
}

TEST(PlaneDecode, InPlaceMotionOverlappingItsOwnBlock) {
  // A vector that reaches into the block being written predicts from the samples as they were
  // before the block: the 3 rows and 5 columns it shares with itself still hold the buffer's 0.
  const int W = 32, H = 16, pitch = W + 8;
  PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Fill(50));
  spec.rows[1][2] = zuvotest::Motion(-3, -5);
  auto bytes = zuvotest::WritePlane(spec);
  std::vector<uint8_t> plane(pitch * H, 0), map(2, 0);
  ZuvoPlaneTarget t{plane.data(), plane.data(), pitch, W, H, map.data(), 2, 1, 1};
  Work work(pitch);
  uint32_t unchanged;
  size_t next;
  ASSERT_EQ(ZuvoDecodePlane(bytes.data(), bytes.size(), 0, &t, &work.w, 0, &unchanged, &next), ZUVO_PLANE_OK);
  for (int y = 8; y < H; y++)
    for (int x = 16; x < 24; x++) {
      int sx = x - 3, sy = y - 5;
      int want = sy >= 8 && sx >= 16 ? 0 : 50;
      ASSERT_EQ(plane[y * pitch + x], want) << x << "," << y;
    }
}

// ---- damage ----

TEST(PlaneDamage, LimitsAreCheckedAndReported) {
  const int W = 16, H = 16;
  auto ref = RefPlane(W, H);
  struct Case {
    const char *name;
    std::function<std::vector<uint8_t>()> bytes;
    int status;
  };
  auto plane = [&](std::function<void(PlaneSpec &)> edit) {
    return [=]() {
      PlaneSpec spec = zuvotest::UniformPlane(W, H, zuvotest::Fill(5));
      edit(spec);
      return zuvotest::WritePlane(spec);
    };
  };
  std::vector<Case> cases = {
      {"motion left of the plane", plane([](PlaneSpec &s) { s.rows[0][0] = zuvotest::Motion(-1, 0); }),
       ZUVO_PLANE_BAD_MOTION},
      {"motion below the plane", plane([](PlaneSpec &s) { s.rows[1][1] = zuvotest::Residue(0, 1, {}); }),
       ZUVO_PLANE_BAD_MOTION},
      {"scaled in the last column", plane([](PlaneSpec &s) {
         s.rows[0] = {zuvotest::Fill(1), zuvotest::Fill(1)};
         s.rows[1] = {zuvotest::Fill(1), zuvotest::Fill(1)};
       }),
       -1},
      {"truncated", [&]() {
         auto b = plane([](PlaneSpec &) {})();
         b.resize(4);
         return b;
       },
       ZUVO_PLANE_TRUNCATED},
      {"count beyond the limit", []() {
         zuvotest::BitWriter w;
         for (int i = 0; i < 23; i++) w.Put(0, 4);
         w.Put(1023, 10);  // block types of a 16-wide plane: at most 513
         w.Align();
         auto b = w.Bytes();
         b.resize(b.size() + 2048, 0);
         return b;
       },
       ZUVO_PLANE_BAD_COUNT},
      {"empty bundle", []() {
         zuvotest::BitWriter w;
         for (int i = 0; i < 23; i++) w.Put(0, 4);
         w.Put(2, 10), w.PutBit(1), w.Put(6, 4);  // two fills ...
         w.Put(0, 10);                             // ... but no colours
         for (int k = 0; k < 7; k++) w.Put(0, k == 2 ? 11 : 10);
         w.Align();
         return w.Bytes();
       },
       ZUVO_PLANE_EMPTY_BUNDLE},
  };
  // A scaled block in the last column: hand-made type chunk (0 then 1).
  cases[2].bytes = []() {
    zuvotest::BitWriter w;
    for (int i = 0; i < 23; i++) w.Put(0, 4);
    w.Put(2, 10), w.PutBit(0), w.Put(6, 4), w.Put(1, 4);  // fill, scaled at column 1
    w.Put(1, 10), w.PutBit(1), w.Put(6, 4);               // scaled types: one sub-type 6
    w.Put(2, 10), w.PutBit(1), w.Put(9, 4), w.Put(9, 4);  // colours
    for (int k = 0; k < 6; k++) w.Put(0, 10);
    w.Align();
    return w.Bytes();
  };
  cases[2].status = ZUVO_PLANE_BAD_SCALED;
  for (const Case &c : cases) {
    auto bytes = c.bytes();
    Decoded d = DecodeBytes(bytes, W, H, ref);
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_LE(d.next, (bytes.size() + 3) & ~size_t(3)) << c.name;
  }
}

// A 32 x 32 plane with blocks of every kind that carries data in its first two rows.
std::vector<uint8_t> EveryKindPlane(std::mt19937 &rng) {
  PlaneSpec spec = zuvotest::UniformPlane(32, 32, zuvotest::Skip());
  uint8_t pix[64];
  for (auto &p : pix) p = (uint8_t)(rng() % 256);
  spec.rows[0] = {zuvotest::Raw(pix), zuvotest::Intra(500, 3, SomeCoefficients(4)), zuvotest::Residue(0, 0, SomeResidue(5)),
                  zuvotest::Run(2, pix)};
  spec.rows[1] = {zuvotest::ResidueDct(1, 1, 20, 5, SomeCoefficients(6)), zuvotest::Motion(2, -3),
                  zuvotest::TwoColour(1, 2, {}), zuvotest::Fill(4)};
  return zuvotest::WritePlane(spec);
}

// One to four flipped bits, and every third time a cut at a random length.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, int trial, std::mt19937 &rng) {
  int flips = 1 + rng() % 4;
  for (int i = 0; i < flips; i++) bytes[rng() % bytes.size()] ^= (uint8_t)(1u << (rng() % 8));
  if (trial % 3 == 0) bytes.resize(rng() % (bytes.size() + 1));
  return bytes;
}

TEST(PlaneDamage, CorruptedPlanesStayInsideTheirBuffers) {
  const int W = 32, H = 32;
  auto ref = RefPlane(W, H);
  std::mt19937 rng(17);
  auto good = EveryKindPlane(rng);
  int damaged = 0;
  for (int trial = 0; trial < 3000; trial++) {
    auto bytes = Damaged(good, trial, rng);
    Decoded d = DecodeBytes(bytes, W, H, ref);
    damaged += d.status != ZUVO_PLANE_OK;
    ASSERT_LE(d.next, (bytes.size() + 3) & ~size_t(3));
  }
  EXPECT_GT(damaged, 100);
}

// A movie's work buffers start as whatever memory its open was given: a bundle hands out only
// values its chunk has written, so nothing they held before reaches a result, damaged or not.
TEST(PlaneDamage, WorkBuffersStartingBytesNeverReachTheResults) {
  const int W = 32, H = 32;
  auto ref = RefPlane(W, H);
  std::mt19937 rng(23);
  auto good = EveryKindPlane(rng);
  for (int trial = 0; trial < 1000; trial++) {
    auto bytes = trial ? Damaged(good, trial, rng) : good;
    Decoded zeros = DecodeBytes(bytes, W, H, ref, 0, 1, 0x00);
    Decoded ones = DecodeBytes(bytes, W, H, ref, 0, 1, 0xFF);
    ASSERT_EQ(zeros.status, ones.status) << trial;
    ASSERT_EQ(zeros.out, ones.out) << trial;
    ASSERT_EQ(zeros.map, ones.map) << trial;
    ASSERT_EQ(zeros.unchanged, ones.unchanged) << trial;
    ASSERT_EQ(zeros.next, ones.next) << trial;
  }
}

// ---- frame framing ----

struct FrameBuffers {
  uint32_t P, Hl;
  std::vector<uint8_t> back, front, backAlpha, frontAlpha, map;
  Work work;
  FrameBuffers(uint32_t w, uint32_t h)
      : P(2 * ZuvoChromaCoded(w)), Hl(2 * ZuvoChromaCoded(h)), work(2 * ZuvoChromaCoded(w)) {
    back.assign(P * Hl * 3 / 2, 0xEE);
    front.resize(back.size());
    for (size_t i = 0; i < front.size(); i++) front[i] = (uint8_t)(i * 13);
    backAlpha.assign(P * Hl, 0xEE);
    frontAlpha.assign(P * Hl, 0x11);
    map.assign((P / 16) * (Hl / 16), 0);
  }
  ZuvoFramePlanes Frame(uint32_t w, uint32_t h, uint32_t open, uint32_t header) {
    return ZuvoFramePlanes{back.data(), front.data(), backAlpha.data(), frontAlpha.data(), map.data(), P, Hl, w, h,
                           &work.w, open, header};
  }
};

TEST(FrameDecode, FramingByVersion) {
  const uint32_t w = 40, h = 24;  // Y 40x24, chroma 24x16, P = 48, Hl = 32
  PlaneSpec y = zuvotest::UniformPlane(40, 24, zuvotest::Fill(100));
  PlaneSpec u = zuvotest::UniformPlane(24, 16, zuvotest::Fill(110));
  PlaneSpec v = zuvotest::UniformPlane(24, 16, zuvotest::Fill(120));
  PlaneSpec a = zuvotest::UniformPlane(40, 24, zuvotest::Fill(130));
  struct Case {
    char version;
    bool fileAlpha, wantAlpha, grey;
  } cases[] = {{'i', false, false, false}, {'h', false, false, false}, {'f', true, true, false},
               {'i', true, false, false},  {'i', true, true, false},  {'g', false, false, true},
               {'i', false, false, true}};
  for (const Case &c : cases) {
    bool old = c.version != 'i';
    for (PlaneSpec *s : {&y, &u, &v, &a}) s->versionI = !old;
    auto alpha = zuvotest::WritePlane(a);
    zuvotest::FrameSpec fs;
    fs.version = c.version;
    fs.grey = c.grey;
    fs.alpha = c.fileAlpha ? &alpha : nullptr;
    fs.y = zuvotest::WritePlane(y);
    fs.u = zuvotest::WritePlane(u);
    fs.v = zuvotest::WritePlane(v);
    auto data = zuvotest::WriteFramePlanes(fs);
    FrameBuffers fb(w, h);
    uint32_t open = (old ? ZUVO_PLANE_OPEN_OLD_VERSION : 0) | (c.wantAlpha ? ZUVO_PLANE_OPEN_ALPHA : 0);
    uint32_t header = (c.fileAlpha ? ZUVO_PLANE_HDR_ALPHA : 0) | (c.grey ? ZUVO_PLANE_HDR_GREY : 0);
    ZuvoFramePlanes f = fb.Frame(w, h, open, header);
    uint32_t unchanged = 99;
    ASSERT_EQ(ZuvoDecodePlanes(data.data(), data.size(), &f, &unchanged), ZUVO_PLANE_OK) << c.version;
    EXPECT_EQ(unchanged, 0u);
    const uint32_t P = fb.P, Hl = fb.Hl;
    EXPECT_EQ(fb.back[0], 100);
    EXPECT_EQ(fb.back[23 * P + 39], 100);
    EXPECT_EQ(fb.back[24 * P], 0xEE);  // below the coded Y plane
    uint8_t *cu = fb.back.data() + P * Hl, *cv = cu + (P / 2) * (Hl / 2);
    EXPECT_EQ(cu[15 * (P / 2) + 23], c.grey ? 0xEE : 110);
    EXPECT_EQ(cv[0], c.grey ? 0xEE : 120);
    EXPECT_EQ(fb.backAlpha[0], c.fileAlpha && c.wantAlpha ? 130 : 0xEE);
    EXPECT_EQ(fb.map[0], 1);
  }
}

TEST(FrameDecode, AllSkipFrameCountsUnchangedAreas) {
  const uint32_t w = 40, h = 24;
  for (bool grey : {false, true}) {
    zuvotest::FrameSpec fs;
    fs.grey = grey;
    fs.y = zuvotest::WritePlane(zuvotest::UniformPlane(40, 24, zuvotest::Skip()));
    fs.u = zuvotest::WritePlane(zuvotest::UniformPlane(24, 16, zuvotest::Skip()));
    fs.v = fs.u;
    auto data = zuvotest::WriteFramePlanes(fs);
    FrameBuffers fb(w, h);
    ZuvoFramePlanes f = fb.Frame(w, h, 0, grey ? ZUVO_PLANE_HDR_GREY : 0);
    uint32_t unchanged = 0;
    ASSERT_EQ(ZuvoDecodePlanes(data.data(), data.size(), &f, &unchanged), ZUVO_PLANE_OK);
    // Colour: every area of the chroma planes (3 x 2 = the 6 areas of the map); grey: the
    // 5 x 3 Y blocks / 4.
    EXPECT_EQ(unchanged, grey ? 15u / 4 : 6u) << grey;
    EXPECT_EQ(std::count(fb.map.begin(), fb.map.end(), 1), 0);
    const uint32_t P = fb.P, Hl = fb.Hl;
    for (uint32_t y = 0; y < 24; y++)
      for (uint32_t x = 0; x < 40; x++) ASSERT_EQ(fb.back[y * P + x], fb.front[y * P + x]);
    if (!grey) {
      size_t c = (size_t)P * Hl;
      EXPECT_EQ(fb.back[c + 15 * (P / 2) + 23], fb.front[c + 15 * (P / 2) + 23]);
    }
  }
}

TEST(FrameDecode, DamagedFramingIsReported) {
  FrameBuffers fb(16, 16);
  ZuvoFramePlanes f = fb.Frame(16, 16, 0, 0);
  uint32_t unchanged;
  uint8_t big[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // Y length word beyond the data
  EXPECT_EQ(ZuvoDecodePlanes(big, sizeof big, &f, &unchanged), ZUVO_PLANE_TRUNCATED);
  EXPECT_EQ(ZuvoDecodePlanes(big, 2, &f, &unchanged), ZUVO_PLANE_TRUNCATED);
  f = fb.Frame(16, 16, 0, ZUVO_PLANE_HDR_ALPHA);
  uint8_t small[4] = {2, 0, 0, 0};  // alpha length below its own word
  EXPECT_EQ(ZuvoDecodePlanes(small, sizeof small, &f, &unchanged), ZUVO_PLANE_TRUNCATED);
  f = fb.Frame(64, 16, 0, 0);  // movie wider than the planes
  EXPECT_EQ(ZuvoDecodePlanes(big, sizeof big, &f, &unchanged), ZUVO_PLANE_BAD_GEOMETRY);
}

TEST(FrameDecode, MovieHandleEntryUsesTheOtherPlaneSet) {
  const uint32_t w = 24, h = 16;
  FrameBuffers fb(w, h);
  zuvotest::FrameSpec fs;
  fs.y = zuvotest::WritePlane(zuvotest::UniformPlane(24, 16, zuvotest::Fill(90)));
  fs.u = zuvotest::WritePlane(zuvotest::UniformPlane(16, 8, zuvotest::Skip()));
  fs.v = zuvotest::WritePlane(zuvotest::UniformPlane(16, 8, zuvotest::Fill(30)));
  std::vector<uint8_t> record = {0, 0, 0, 0};  // one empty sound packet in front
  auto planes = zuvotest::WriteFramePlanes(fs);
  record.insert(record.end(), planes.begin(), planes.end());
  ZuvoVideo v{};
  v.plane_set = 1;
  v.planes[0] = fb.back.data();
  v.planes[1] = fb.front.data();
  v.change_map = fb.map.data();
  v.luma_pitch = fb.P;
  v.luma_height = fb.Hl;
  v.coded_width = w;
  v.coded_height = h;
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) v.work[k] = fb.work.bufs[k].data();
  v.frame_data = record.data();
  v.frame_bytes = (uint32_t)record.size();
  uint32_t unchanged = 0;
  ASSERT_EQ(ZuvoDecodeVideoPlanes(&v, 4, &unchanged), ZUVO_PLANE_OK);
  EXPECT_EQ(fb.back[0], 90);
  EXPECT_EQ(fb.back[(size_t)fb.P * fb.Hl + (fb.P / 2) * (fb.Hl / 2)], 30);
  EXPECT_EQ(unchanged, 0u);
  EXPECT_EQ(ZuvoDecodeVideoPlanes(&v, v.frame_bytes + 1, &unchanged), ZUVO_PLANE_TRUNCATED);
}

}  // namespace
