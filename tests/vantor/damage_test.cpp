/* Damaged Vantor files: truncation at every offset and seeded byte flips either fail the open
 * with a message or decode within bounds (run under ASan and UBSan). */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "compressor/zuvo_soundenc.h"
#include "decoder/zuvo_alloc.h"
#include "tests/vantor/vant_random.h"
#include "tests/vantor/vant_test_util.h"
#include "vantor/vantor.h"

namespace {

using namespace vanttest;

constexpr uint32_t kGuard = 64;

/* Opens, draws every frame in two layouts and reads every track's sound; checks that nothing
 * is written outside the destination or the sound buffer.  Returns false when the open failed. */
bool Exercise(Vant *v, uint32_t seed) {
  if (!v) {
    EXPECT_STRNE(VantLastError(), "") << seed;
    return false;
  }
  const uint32_t w = v->header.width, h = v->header.height;
  if (uint64_t(w) * h > (1u << 22)) { /* a damaged header: frames are still walked, not drawn */
    for (uint32_t i = 0; i < 8; i++) {
      VantProcessFrame(v);
      VantAdvanceFrame(v);
    }
    VantClose(v);
    return true;
  }
  const bool sixteen = seed & 1;
  const uint32_t pitch = w * (sixteen ? 2 : 1);
  std::vector<uint8_t> picture(size_t(pitch) * h + 2 * kGuard, 0xA5);
  EXPECT_EQ(VantSetDestination(v, 0, 0, pitch, h, picture.data() + kGuard, sixteen ? VANT_DEST_565 : 0), 1);
  std::vector<uint8_t> sound(4096 + kGuard, 0x5A);
  const uint32_t steps = std::min<uint32_t>(v->stored_frames + 2, 40);
  for (uint32_t i = 0; i < steps; i++) {
    const int r = VantProcessFrame(v);
    EXPECT_TRUE(r == VANT_FRAME_DRAWN || r == VANT_FRAME_DAMAGED) << seed;
    for (uint32_t t = 0; t < 7; t++) {
      const uint32_t n = VantReadTrackSound(v, sound.data(), 4096, VANT_TRACK_BIT(t));
      EXPECT_LE(n, 4096u) << seed;
    }
    VantAdvanceFrame(v);
  }
  VantGotoFrame(v, 1);
  VantProcessFrame(v);
  for (uint32_t i = 0; i < kGuard; i++) {
    EXPECT_EQ(picture[i], 0xA5) << seed;
    EXPECT_EQ(picture[picture.size() - 1 - i], 0xA5) << seed;
    EXPECT_EQ(sound[4096 + i], 0x5A) << seed;
  }
  VantClose(v);
  return true;
}

/* A small random movie with plain and DPCM sound chunks. */
Movie SmallMovie(uint32_t seed) {
  std::mt19937 rng(seed);
  RandomOptions o;
  o.max_side = 16;
  o.max_frames = 3;
  RandomSound sound;
  return RandomMovie(rng, o, &sound);
}

/* A movie whose track 1 holds sound codec chunks made by our encoder (two coded frames each,
 * asking for more than they hold, so damage can make them run short or long). */
Movie CodecMovie() {
  ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(11025, 2, 1);
  Movie m;
  m.track_formats[1] = 11025 | VANT_FORMAT_COMPRESSED | VANT_FORMAT_STEREO | VANT_FORMAT_16BIT | 0x0C000000u;
  for (int k = 0; k < 3; k++) {
    std::vector<uint8_t> data;
    for (int f = 0; f < 2; f++) {
      const uint32_t wanted = enc->first_frame ? enc->frame_bytes : enc->frame_bytes - enc->overlap_bytes;
      int16_t *in = enc->input + (enc->first_frame ? 0 : enc->overlap_bytes / 2);
      for (uint32_t i = 0; i < wanted / 2; i++) in[i] = int16_t((i * 37 + k * 1000) % 20000 - 10000);
      const uint8_t *coded;
      uint32_t size, decoded;
      ZuvoSoundEncodePacket(enc, 30, wanted, &coded, &size, &decoded);
      data.insert(data.end(), coded, coded + size);
    }
    Frame fr;
    fr.runs = {Solid(63, uint8_t(k))};
    fr.sound[1] = CompressedChunk(3 * enc->frame_bytes, data);
    m.frames.push_back(fr);
  }
  utilfree(enc);
  return m;
}

TEST(VantDamage, TruncationAtEveryOffset) {
  for (uint32_t seed = 1; seed <= 6; seed++) {
    const Written w = WriteMovie(SmallMovie(seed));
    uint32_t opened = 0;
    for (size_t cut = 0; cut < w.file.size(); cut++) {
      const std::vector<uint8_t> part(w.file.begin(), w.file.begin() + long(cut)); /* exact size */
      opened += Exercise(VantOpenMemory(part.data(), part.size(), 0, 0), seed);
    }
    /* every cut inside the frame data opens: its frames report themselves missing */
    EXPECT_GE(opened, w.file.size() - w.frame_offsets[0]) << seed;
  }
}

/* A header that names an empty tree block: the open reads no bytes into no buffer (a copy of
 * none into a null pointer is undefined) and fails on the missing trees. */
TEST(VantDamage, EmptyTreeBlock) {
  std::vector<uint8_t> bytes = WriteMovie(SmallMovie(1)).file;
  std::fill(bytes.begin() + 52, bytes.begin() + 56, uint8_t(0));
  EXPECT_EQ(VantOpenMemory(bytes.data(), bytes.size(), 0, 0), nullptr);
}

TEST(VantDamage, CodecChunks) {
  const Written w = WriteMovie(CodecMovie());
  for (size_t cut = w.frame_offsets[0]; cut < w.file.size(); cut++) {
    const std::vector<uint8_t> part(w.file.begin(), w.file.begin() + long(cut));
    ASSERT_TRUE(Exercise(VantOpenMemory(part.data(), part.size(), 0, 0), uint32_t(cut)));
  }
  std::mt19937 rng(12);
  for (uint32_t seed = 0; seed < 500; seed++) {
    std::vector<uint8_t> bytes = w.file;
    for (int i = 0; i < 3; i++) bytes[w.frame_offsets[0] + rng() % (bytes.size() - w.frame_offsets[0])] ^= uint8_t(rng());
    Exercise(VantOpenMemory(bytes.data(), bytes.size(), 0, 0), seed);
  }
}

TEST(VantDamage, TruncatedFilesInRingMode) {
  std::mt19937 rng(9);
  RandomOptions o;
  o.max_frames = 20;
  Movie m = RandomMovie(rng, o);
  m.frames.resize(20);
  for (auto &f : m.frames)
    if (f.runs.empty()) f.runs = {Solid(63, 1)};
  const Written w = WriteMovie(m);
  char name[] = "/tmp/vantor-damage-XXXXXX";
  const std::string dir = mkdtemp(name);
  for (size_t cut = w.frame_offsets[0]; cut < w.file.size(); cut += 97) {
    {
      std::ofstream out(dir + "/m.vrx", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(w.file.data()), std::streamsize(cut));
    }
    Vant *v = VantOpen((dir + "/m.vrx").c_str(), 0, 0);
    ASSERT_NE(v, nullptr) << cut;
    Exercise(v, uint32_t(cut));
  }
  std::filesystem::remove_all(dir);
}

TEST(VantDamage, SeededByteFlips) {
  for (uint32_t seed = 1; seed <= 2500; seed++) {
    std::mt19937 rng(seed);
    const Written w = WriteMovie(SmallMovie(seed % 50 + 1));
    std::vector<uint8_t> bytes = w.file;
    const uint32_t flips = 1 + rng() % 4;
    for (uint32_t i = 0; i < flips; i++) {
      /* mostly inside the trees and frames, sometimes in the header and tables */
      const size_t at = rng() % 4 ? w.tree_block_offset + rng() % (bytes.size() - w.tree_block_offset) : rng() % bytes.size();
      bytes[at] ^= uint8_t(1 + rng() % 255);
    }
    Exercise(VantOpenMemory(bytes.data(), bytes.size(), 0, 0), seed);
  }
}

}  // namespace
