// The Huffman encoder: tree forms and codes, the tie rule against a plain model of the sorted
// list, optimal cost, refused trees, and round trips through the Vantor tree readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <thread>

#include "media/huff/huff.h"
#include "tests/media/olm_out.h"
#include "vantor/vant_trees.h"

namespace {

struct HuffDeleter {
  void operator()(Huff *h) const { HuffClose(h); }
};
using HuffPtr = std::unique_ptr<Huff, HuffDeleter>;

HuffPtr Open(bool bytes) { return HuffPtr(HuffOpen(bytes ? 1 : 0)); }

// v as n bits, least significant first.
std::string Bits(uint32_t v, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; i++) s += char('0' + ((v >> i) & 1));
  return s;
}

// The sorted list exactly as described: a new entry goes after every entry whose count is at
// least its own; landing on an entry with the last entry's count moves that entry to the end.
// Returns each symbol's code length and code (root branch in bit 0).
struct ModelCode {
  std::vector<uint32_t> lengths, codes;
};
ModelCode ModelBuild(const std::vector<uint64_t> &counts) {
  const uint32_t n = uint32_t(counts.size());
  std::vector<std::pair<uint64_t, uint32_t>> list;
  std::vector<uint32_t> c0, c1;
  auto insert = [&](uint32_t id, uint64_t c) {
    size_t p = 0;
    while (p < list.size() && list[p].first >= c) p++;
    if (p == list.size()) {
      list.push_back({c, id});
    } else if (list[p].first == list.back().first) {
      list.push_back(list[p]);
      list[p] = {c, id};
    } else {
      list.insert(list.begin() + long(p), {c, id});
    }
  };
  for (uint32_t s = 0; s < n; s++)
    if (counts[s]) insert(s, counts[s]);
  uint32_t root = list.empty() ? 0 : list[0].second;
  while (list.size() >= 2) {
    const auto a = list.back();
    list.pop_back();
    const auto b = list.back();
    list.pop_back();
    c0.push_back(b.second);
    c1.push_back(a.second);
    root = n + uint32_t(c0.size() - 1);
    insert(root, a.first + b.first);
  }
  ModelCode m{std::vector<uint32_t>(n, 0), std::vector<uint32_t>(n, 0)};
  std::function<void(uint32_t, uint32_t, uint32_t)> walk = [&](uint32_t node, uint32_t depth, uint32_t code) {
    if (node < n) {
      m.lengths[node] = depth;
      m.codes[node] = code;
      return;
    }
    walk(c0[node - n], depth + 1, code);
    walk(c1[node - n], depth + 1, code | 1u << depth);
  };
  if (!list.empty()) walk(root, 0, 0);
  return m;
}

// The cost of an optimal prefix code for the counts, computed independently.
uint64_t OptimalCost(const std::vector<uint64_t> &counts) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q;
  for (uint64_t c : counts)
    if (c) q.push(c);
  uint64_t cost = 0;
  while (q.size() >= 2) {
    const uint64_t a = q.top();
    q.pop();
    const uint64_t b = q.top();
    q.pop();
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

std::vector<uint64_t> Fibonacci(uint32_t n) {
  std::vector<uint64_t> f{1, 1};
  while (f.size() < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  f.resize(n);
  return f;
}

TEST(Huff, ByteTreeForms) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> counts; // symbol, count
    int32_t result;
    std::string tree;             // the bits written
    std::vector<uint32_t> lengths, codes;
  };
  const std::vector<Case> cases = {
      {"nothing counted", {}, 12, "0", {}, {}},
      {"one symbol", {{42, 7}},
       20, "1" "0" + Bits(42, 8) + "0", {}, {}},
      // 2 and 3 meet first (2 on the bit-0 side), their node meets 1, that node meets 0.
      {"5 3 1 1", {{0, 5}, {1, 3}, {2, 1}, {3, 1}}, 8 * 3 + 16,
       "1" "1" "0" + Bits(0, 8) + "1" "0" + Bits(1, 8) + "1" "0" + Bits(2, 8) + "0" + Bits(3, 8) + "0",
       {1, 2, 3, 3}, {0b0, 0b01, 0b011, 0b111}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OlmOut out;
    HuffPtr h = Open(true);
    HuffSetOutput(h.get(), out.file());
    HuffInitStats(h.get());
    for (auto [symbol, count] : c.counts)
      for (uint32_t k = 0; k < count; k++) HuffAddStat(h.get(), symbol);
    EXPECT_EQ(HuffStartEncode(h.get()), c.result);
    EXPECT_EQ(out.bits(), c.tree.size());
    for (uint32_t s = 0; s < c.lengths.size(); s++) {
      EXPECT_EQ(h->lengths[s], c.lengths[s]) << s;
      EXPECT_EQ(h->codes[s], c.codes[s]) << s;
    }
    if (c.result == 20) { // a single leaf costs no bits
      HuffEncode(h.get(), 42);
      EXPECT_EQ(out.bits(), c.tree.size());
    }
    EXPECT_EQ(BitString(out.bytes(), c.tree.size()), c.tree);
  }
}

TEST(Huff, TiesFollowTheListRule) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    const uint32_t n = 2 + rng() % 60;
    std::vector<uint64_t> counts(256, 0);
    for (uint32_t i = 0; i < n; i++) counts[rng() % 256] = 1 + rng() % (round % 3 == 0 ? 2 : 6);
    HuffPtr h = Open(true);
    for (uint32_t s = 0; s < 256; s++)
      for (uint64_t k = 0; k < counts[s]; k++) HuffAddStat(h.get(), s);
    ASSERT_GT(HuffStartEncode(h.get()), 20);
    const ModelCode m = ModelBuild(counts);
    for (uint32_t s = 0; s < 256; s++) {
      ASSERT_EQ(h->lengths[s], m.lengths[s]) << round << " " << s;
      ASSERT_EQ(h->codes[s], m.codes[s]) << round << " " << s;
    }
  }
}

TEST(Huff, CodesAreOptimal) {
  std::mt19937 rng(11);
  for (int round = 0; round < 100; round++) {
    std::vector<uint64_t> counts(256, 0);
    const uint32_t n = 2 + rng() % 255;
    for (uint32_t i = 0; i < n; i++) counts[rng() % 256] = 1 + rng() % (round % 2 ? 3 : 5000);
    HuffPtr h = Open(true);
    for (uint32_t s = 0; s < 256; s++)
      for (uint64_t k = 0; k < counts[s]; k++) HuffAddStat(h.get(), s);
    ASSERT_GT(HuffStartEncode(h.get()), 0);
    for (uint32_t s = 0; s < 256; s++)
      for (uint64_t k = 0; k < counts[s]; k++) HuffEncode(h.get(), s);
    EXPECT_EQ(h->bits, OptimalCost(counts)) << round;
  }
}

// Counts every value of `values` the given number of times without recent-value hits.
void CountPlain(Huff *h, const std::vector<uint32_t> &values, const std::vector<uint64_t> &counts) {
  for (size_t i = 0; i < values.size(); i++)
    for (uint64_t k = 0; k < counts[i]; k++) {
      HuffInitLasts(h);
      HuffAddStat(h, values[i]);
    }
}

TEST(Huff, TreesThatCannotBeWrittenWriteNothing) {
  struct Case {
    const char *name;
    bool bytes;
    uint32_t symbols;
  };
  // Fibonacci counts over n symbols give a code of n - 1 bits.
  for (const Case &c : {Case{"byte tree, 31-bit code", true, 32}, Case{"16-bit tree, 31-bit code", false, 32}}) {
    SCOPED_TRACE(c.name);
    OlmOut out;
    HuffPtr h = Open(c.bytes);
    HuffSetOutput(h.get(), out.file());
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < c.symbols; i++) values.push_back(c.bytes ? i : 1 + i * 2039);
    const auto counts = Fibonacci(c.symbols);
    CountPlain(h.get(), values, counts);
    OLMFilePutBits(out.file(), 5, 3);
    EXPECT_EQ(HuffStartEncode(h.get()), -1);
    EXPECT_EQ(h->too_deep, 1u);
    EXPECT_EQ(out.bits(), 3u);
    for (size_t i = 0; i < values.size(); i++) EXPECT_EQ(h->codes[values[i]], counts[i]) << "counts are kept";
  }
  { // one symbol fewer: a 30-bit code is the longest allowed
    HuffPtr h = Open(true);
    std::vector<uint32_t> values(31);
    for (uint32_t i = 0; i < 31; i++) values[i] = i;
    CountPlain(h.get(), values, Fibonacci(31));
    EXPECT_EQ(HuffStartEncode(h.get()), 8 * 30 + 16);
    EXPECT_EQ(*std::max_element(h->lengths, h->lengths + 256), 30);
  }
  { // every 16-bit value coded leaves no value for an escape
    OlmOut out;
    HuffPtr h = Open(false);
    HuffSetOutput(h.get(), out.file());
    for (uint32_t v = 0; v < 65536; v++) HuffAddStat(h.get(), (v * 40503u) & 0xFFFF);
    EXPECT_EQ(HuffStartEncode(h.get()), -1);
    EXPECT_EQ(out.bits(), 0u);
  }
}

TEST(Huff, Escapes) {
  { // values 0..9: the escapes are 10, 11 and 12, written after the byte trees
    HuffPtr h = Open(false);
    for (uint32_t i = 0; i < 100; i++) HuffAddStat(h.get(), i % 10);
    EXPECT_GT(HuffStartEncode(h.get()), 0);
    EXPECT_EQ(h->escapes[0], 10u);
    EXPECT_EQ(h->escapes[1], 11u);
    EXPECT_EQ(h->escapes[2], 12u);
    for (uint32_t e : h->escapes) EXPECT_EQ(h->lengths[e], HUFF_UNUSED_ESCAPE);
  }
  { // all values but three: those three are the escapes
    HuffPtr h = Open(false);
    for (uint32_t v = 0; v < 65536; v++)
      if (v != 7 && v != 300 && v != 65535) HuffAddStat(h.get(), v);
    EXPECT_EQ(HuffStartEncode(h.get()), 8 * (65533 - 1) + 16);
    EXPECT_EQ(h->escapes[0], 7u);
    EXPECT_EQ(h->escapes[1], 300u);
    EXPECT_EQ(h->escapes[2], 65535u);
  }
  { // a value repeated 40 times gives E0 a leaf, and the repeats are sent as E0 when shorter
    OlmOut out;
    HuffPtr h = Open(false);
    HuffSetOutput(h.get(), out.file());
    std::vector<uint32_t> stream;
    for (uint32_t i = 0; i < 200; i++) stream.push_back(1000 + i % 50);
    for (uint32_t i = 0; i < 40; i++) stream.push_back(5000);
    for (uint32_t v : stream) HuffAddStat(h.get(), v);
    ASSERT_GT(HuffStartEncode(h.get()), 0);
    const uint32_t e0 = h->escapes[0];
    EXPECT_EQ(e0, 0u);
    ASSERT_NE(h->lengths[e0], HUFF_UNUSED_ESCAPE);
    ASSERT_LT(h->lengths[e0], h->lengths[5000]);
    for (uint32_t v : stream) HuffEncode(h.get(), v);
    uint32_t bits = h->lengths[5000] + 39u * h->lengths[e0];
    for (size_t i = 0; i < 200; i++) bits += h->lengths[stream[i]];
    EXPECT_EQ(h->bits, bits);
  }
}

// A 16-bit tree's values, counted and sent in frames, for the round trips.
struct TreeStream {
  std::vector<std::vector<uint32_t>> frames;
  std::vector<uint32_t> plain_values; // counted without recent-value hits, with plain_counts
  std::vector<uint64_t> plain_counts;
};

TreeStream MakeStream(const std::string &kind, std::mt19937 &rng, uint32_t frames) {
  TreeStream t;
  t.frames.resize(frames);
  if (kind == "absent") return t;
  for (auto &f : t.frames) {
    const uint32_t n = 20 + rng() % 200;
    if (kind == "single") { // too few repeats to give an escape a leaf
      f.assign(1 + rng() % 8, 0x2AFF);
    } else if (kind == "small") {
      for (uint32_t i = 0; i < n; i++) f.push_back(rng() % 10);
    } else if (kind == "repeats") { // runs of one value, and values that come back two apart
      while (f.size() < n) {
        const uint32_t v = rng() % 4 == 0 ? rng() & 0xFFFF : 100 + rng() % 30;
        const uint32_t r = rng() % 3;
        for (uint32_t k = 0; k < (r == 0 ? 40u : r == 1 ? 1u : 6u); k++) f.push_back(r == 2 ? (k % 2 ? v : v + 1) : v);
      }
    } else if (kind == "deep") { // each value once in one of the frames
      for (uint32_t i = 0; i < 31; i++)
        if (i % frames == uint32_t(&f - t.frames.data())) f.push_back(1 + i * 2039);
      std::shuffle(f.begin(), f.end(), rng);
    } else { // "random"
      for (uint32_t i = 0; i < n; i++) f.push_back(rng() % 3 ? rng() % 300 : rng() & 0xFFFF);
    }
  }
  if (kind == "deep") { // with the frames' values, Fibonacci counts: codes of up to 30 bits
    for (uint32_t i = 0; i < 31; i++) t.plain_values.push_back(1 + i * 2039);
    t.plain_counts = Fibonacci(31);
    for (uint64_t &c : t.plain_counts) c--;
  }
  return t;
}

// Writes four video trees and the values of every frame, reads the trees back with the Vantor
// reader and decodes the values.
void VideoRoundTrip(const std::vector<std::string> &kinds, uint32_t seed) {
  SCOPED_TRACE(testing::Message() << kinds[0] << " " << kinds[1] << " " << kinds[2] << " " << kinds[3] << " seed " << seed);
  std::mt19937 rng(seed);
  const uint32_t frames = 1 + rng() % 4;
  std::vector<TreeStream> streams;
  for (const auto &k : kinds) streams.push_back(MakeStream(k, rng, frames));
  OlmOut out;
  std::vector<HuffPtr> h;
  for (int i = 0; i < 4; i++) {
    h.push_back(Open(false));
    HuffSetOutput(h[i].get(), out.file());
    HuffInitStats(h[i].get());
    CountPlain(h[i].get(), streams[i].plain_values, streams[i].plain_counts);
  }
  // The values of a frame interleave the four trees at random; both passes use the same order.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> order(frames);
  for (uint32_t f = 0; f < frames; f++) {
    size_t next[4] = {0, 0, 0, 0};
    size_t left = 0;
    for (int i = 0; i < 4; i++) left += streams[i].frames[f].size();
    while (left) {
      const uint32_t i = rng() % 4;
      if (next[i] == streams[i].frames[f].size()) continue;
      order[f].push_back({i, streams[i].frames[f][next[i]++]});
      left--;
    }
  }
  auto pass = [&](void (*op)(Huff *, uint32_t)) {
    for (const auto &frame : order) {
      for (auto &e : h) HuffInitLasts(e.get());
      for (auto [i, v] : frame) op(h[i].get(), v);
    }
  };
  pass(HuffAddStat);
  uint32_t sizes[4];
  for (int i = 0; i < 4; i++) {
    const int32_t r = HuffStartEncode(h[i].get());
    ASSERT_GT(r, 0) << i;
    sizes[i] = uint32_t(r);
    if (kinds[i] == "absent") {
      EXPECT_EQ(r, 12);
    } else if (kinds[i] == "single") {
      EXPECT_EQ(r, 20);
    } else if (kinds[i] == "deep") {
      uint32_t longest = 0;
      for (uint32_t v = 0; v < 65536; v++)
        if (h[i]->lengths[v] != HUFF_UNUSED_ESCAPE) longest = std::max<uint32_t>(longest, h[i]->lengths[v]);
      EXPECT_EQ(longest, 30u);
    }
  }
  OLMFileByteAlign(out.file());
  const uint32_t block = uint32_t(OLMFileGetPos(out.file()));
  pass(HuffEncode);
  const std::vector<uint8_t> bytes = out.bytes();

  std::vector<uint32_t> mem((VantTreesBytes(sizes) + 3) / 4);
  VantTrees *trees = reinterpret_cast<VantTrees *>(mem.data());
  ASSERT_EQ(VantBuildTrees(bytes.data(), block, trees, sizes), VANT_OK);
  VantBitReader r;
  VantBitsInit(&r, bytes.data() + block, bytes.size() - block);
  VantValueDecoder d;
  for (const auto &frame : order) {
    VantTreesStart(trees, &d);
    for (auto [i, v] : frame) ASSERT_EQ(VantDecodeValue(&d, i, &r), v) << "tree " << i;
  }
  EXPECT_FALSE(VantBitsOverrun(&r));

  // The sizes are what the reader needs: a tree whose escapes have no leaf of their own does not
  // fit one word less.
  for (uint32_t i = 0; i < 4; i++) {
    const Huff *e = h[i].get();
    const bool spare = sizes[i] > 20 && std::all_of(e->escapes, e->escapes + 3, [&](uint32_t x) {
      return e->lengths[x] == HUFF_UNUSED_ESCAPE;
    });
    if (!spare) continue;
    uint32_t less[4];
    std::memcpy(less, sizes, sizeof less);
    less[i] -= 4;
    std::vector<uint32_t> mem2((VantTreesBytes(less) + 3) / 4);
    EXPECT_EQ(VantBuildTrees(bytes.data(), block, reinterpret_cast<VantTrees *>(mem2.data()), less), VANT_ERR_TREE) << i;
  }
}

TEST(Huff, VideoTreesRoundTrip) {
  const std::vector<std::vector<std::string>> table = {
      {"deep", "small", "repeats", "single"},
      {"absent", "repeats", "absent", "small"},
      {"random", "random", "deep", "repeats"},
      {"single", "absent", "single", "random"},
  };
  for (const auto &kinds : table)
    for (uint32_t seed = 1; seed <= 5; seed++) VideoRoundTrip(kinds, seed);
}

TEST(Huff, ByteTreesRoundTrip) {
  // As the DPCM sound chunks hold them: a present bit and a byte tree each, then the symbols.
  std::mt19937 rng(5);
  for (int round = 0; round < 61; round++) {
    const int kind = round == 60 ? 3 : round % 3;
    std::vector<uint32_t> stream;
    if (kind == 3) { // codes of up to 30 bits
      const auto f = Fibonacci(31);
      for (uint32_t s = 0; s < 31; s++) stream.insert(stream.end(), f[s], 200 + s);
      std::shuffle(stream.begin(), stream.end(), rng);
    } else {
      const uint32_t n = 1 + rng() % 3000;
      for (uint32_t i = 0; i < n; i++) {
        const uint32_t g = std::min<uint32_t>(std::geometric_distribution<uint32_t>(0.3)(rng), 255);
        stream.push_back(kind == 0 ? rng() % 256 : kind == 1 ? g : 77);
      }
    }
    OlmOut out;
    HuffPtr h = Open(true);
    HuffSetOutput(h.get(), out.file());
    std::vector<uint64_t> counts(256, 0);
    for (uint32_t v : stream) {
      HuffAddStat(h.get(), v);
      counts[v]++;
    }
    ASSERT_GT(HuffStartEncode(h.get()), 0);
    for (uint32_t v : stream) HuffEncode(h.get(), v);
    EXPECT_EQ(h->bits, OptimalCost(counts)) << round;
    const std::vector<uint8_t> bytes = out.bytes();
    VantBitReader r;
    VantBitsInit(&r, bytes.data(), bytes.size());
    VantBitsGetBit(&r);
    uint32_t area[VANT_BYTE_TREE_WORDS];
    ASSERT_EQ(VantReadByteTree(&r, area), 0);
    for (uint32_t v : stream) ASSERT_EQ(VantDecodeByte(&r, area), v) << round;
    EXPECT_FALSE(VantBitsOverrun(&r));
  }
}

TEST(Huff, TwoEncodersBuildAtOnce) {
  auto run = [](uint32_t seed, std::vector<uint8_t> *bytes) {
    std::mt19937 rng(seed);
    OlmOut out;
    HuffPtr h = Open(false);
    HuffSetOutput(h.get(), out.file());
    std::vector<uint32_t> stream;
    for (int i = 0; i < 50000; i++) stream.push_back(rng() % 20000);
    for (uint32_t v : stream) HuffAddStat(h.get(), v);
    for (int k = 0; k < 3; k++) {
      HuffStartEncode(h.get());
      for (uint32_t v : stream) HuffEncode(h.get(), v);
    }
    *bytes = out.bytes();
  };
  std::vector<uint8_t> alone[2], together[2];
  run(1, &alone[0]);
  run(2, &alone[1]);
  std::thread a(run, 1, &together[0]), b(run, 2, &together[1]);
  a.join();
  b.join();
  EXPECT_EQ(alone[0], together[0]);
  EXPECT_EQ(alone[1], together[1]);
}

}  // namespace
