/* DPCM sound: the layouts, base samples, deltas and their wrap, the ring, and damaged streams. */
#include <gtest/gtest.h>

#include <random>

#include "tests/vantor/vant_test_util.h"
#include "vantor/vant_dpcm.h"

namespace {

using namespace vanttest;

std::vector<uint8_t> Decode(const std::vector<uint8_t> &stream, uint32_t unpacked, uint32_t capacity = 1 << 16) {
  std::vector<uint8_t> exact(stream); /* exactly the stream's bytes, so a read past it is caught */
  std::vector<uint8_t> out(capacity, 0xEE);
  const uint32_t n = VantDecompressSoundTo(exact.data(), uint32_t(exact.size()), unpacked, out.data(), capacity);
  out.resize(n);
  return out;
}

/* Header bits, then one single-leaf byte tree per delta (so deltas take no bits), then bases. */
Bits SingleLeaf(bool stereo, bool sixteen, std::vector<uint8_t> deltas, std::vector<uint8_t> bases) {
  Bits b;
  b.put(1, 1).put(stereo, 1).put(sixteen, 1);
  for (uint8_t d : deltas) b.put(1, 1).put(0, 1).put(d, 8).put(0, 1);
  for (uint8_t s : bases) b.put(s, 8);
  return b;
}

TEST(VantDpcm, LiteralChunk) {
  /* 29 = 1 samples, 0 mono, 0 8-bit, 1 (skipped), then the byte tree: leaf 0 and its value 1
   * (bits 5-7 of 29 and 0-4 of 00), closing 0; the base 100 (bits 6-7 of 00, 0-5 of 19). */
  const auto chunk = Hex("0C000000 03000000 29 00 19 00");
  ASSERT_EQ(VantLoad32(chunk.data()), 12u);
  EXPECT_EQ(Decode(std::vector<uint8_t>(chunk.begin() + 8, chunk.end()), VantLoad32(&chunk[4])),
            (std::vector<uint8_t>{100, 101, 102}));
}

TEST(VantDpcm, Layouts) {
  struct Case {
    const char *name;
    Bits stream;
    uint32_t unpacked;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"8-bit deltas wrap: 250 + 10", SingleLeaf(false, false, {10}, {250}), 3, {250, 4, 14}},
      /* bases are read high byte first; 0x00FF + low 1, high 0 */
      {"16-bit carry into the high byte", SingleLeaf(false, true, {1, 0}, {0x00, 0xFF}), 4, {0xFF, 0x00, 0x00, 0x01}},
      {"16-bit wrap: 0x00FF + low 1, high 255", SingleLeaf(false, true, {1, 255}, {0x00, 0xFF}), 4,
       {0xFF, 0x00, 0x00, 0x00}},
      /* bases are read channel 1 first: 0x10 then 0x20 give channel 0 = 0x20, channel 1 = 0x10 */
      {"8-bit stereo base order", SingleLeaf(true, false, {1, 2}, {0x10, 0x20}), 4, {0x20, 0x10, 0x21, 0x12}},
      {"16-bit stereo", SingleLeaf(true, true, {1, 0, 0, 1}, {0x12, 0x34, 0x56, 0x78}), 8,
       {0x78, 0x56, 0x34, 0x12, 0x79, 0x56, 0x34, 0x13}},
      {"one sample frame: the base only", SingleLeaf(true, false, {1, 2}, {0x10, 0x20}), 2, {0x20, 0x10}},
      {"a size that is not whole sample frames is cut", SingleLeaf(false, true, {1, 0}, {0x00, 0xFF}), 5,
       {0xFF, 0x00, 0x00, 0x01}},
      {"first bit 0: nothing", Bits().put(0, 1).put(0xFFFFFFFF, 32), 100, {}},
      {"unpacked size 0", SingleLeaf(false, false, {1}, {5}), 0, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(Decode(c.stream.bytes, c.unpacked), c.expected) << c.name;
}

TEST(VantDpcm, TheStreamDecidesTheLayout) {
  /* the track may say 8-bit mono; the stream's own bits say 16-bit stereo */
  std::vector<uint8_t> pcm;
  std::mt19937 rng(3);
  for (int i = 0; i < 400; i++) pcm.push_back(uint8_t(rng()));
  EXPECT_EQ(Decode(DpcmStream(pcm, true, true), uint32_t(pcm.size())), pcm);
}

TEST(VantDpcm, RandomRoundTrips) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; round++) {
    const bool stereo = round & 1, sixteen = round & 2;
    const uint32_t frame = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
    const size_t frames = 1 + rng() % 3000;
    std::vector<uint8_t> pcm(frames * frame);
    /* a walk with small steps, sometimes a jump, so trees of every size appear */
    uint32_t spread = 1u << (rng() % 9);
    for (size_t i = 0; i < pcm.size(); i++)
      pcm[i] = uint8_t(i >= frame ? pcm[i - frame] + rng() % spread : rng());
    const auto stream = DpcmStream(pcm, stereo, sixteen);
    ASSERT_EQ(Decode(stream, uint32_t(pcm.size())), pcm) << round;
    /* a capacity that is not whole sample frames: whole frames only, nothing past it */
    const uint32_t capacity = uint32_t(pcm.size() / 2 + 1);
    const auto part = Decode(stream, uint32_t(pcm.size()), capacity);
    EXPECT_EQ(part.size(), capacity / frame * frame);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), pcm.begin())) << round;
  }
}

TEST(VantDpcm, StopsAtTheStreamEnd) {
  std::vector<uint8_t> pcm(2000);
  std::mt19937 rng(5);
  for (auto &s : pcm) s = uint8_t(rng());
  const auto stream = DpcmStream(pcm, false, false);
  for (size_t cut : {size_t(0), size_t(1), size_t(40), stream.size() / 2, stream.size() - 1}) {
    std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
    const auto out = Decode(part, uint32_t(pcm.size()));
    EXPECT_LT(out.size(), pcm.size()) << cut;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin())) << cut;
  }
  /* a fake size far past what the stream holds stops at the stream's end */
  const auto out = Decode(stream, 0xFFFFFF00u, 1 << 20);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.begin()));
  EXPECT_LE(out.size(), pcm.size() + 8 * 8);
}

TEST(VantDpcm, Ring) {
  /* 8-bit stereo samples 1, 2, 3 ... into a ring of 8 bytes starting at byte 4 */
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 6; i++) pcm.push_back(uint8_t(2 * i + 1)), pcm.push_back(uint8_t(2 * i + 2));
  const auto stream = DpcmStream(pcm, true, false);
  std::vector<uint8_t> ring(8, 0);
  VantSoundRing r{ring.data(), ring.data() + 8, ring.data() + 4};
  EXPECT_EQ(VantDecompressSound(stream.data(), uint32_t(stream.size()), 8, &r), 8u);
  /* the write reached the end and went on at the start; the end position stops it there */
  EXPECT_EQ(ring, (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  EXPECT_EQ(r.write, ring.data() + 4);
  /* more than a ring's worth: at most one ring */
  VantSoundRing again{ring.data(), ring.data() + 8, ring.data()};
  EXPECT_EQ(VantDecompressSound(stream.data(), uint32_t(stream.size()), 12, &again), 8u);
  /* rings the decoder refuses */
  VantSoundRing odd{ring.data(), ring.data() + 6, ring.data()};
  EXPECT_EQ(VantDecompressSound(stream.data(), uint32_t(stream.size()), 4, &odd), 0u);
  VantSoundRing misplaced{ring.data(), ring.data() + 8, ring.data() + 1};
  EXPECT_EQ(VantDecompressSound(stream.data(), uint32_t(stream.size()), 4, &misplaced), 0u);
}

}  // namespace
