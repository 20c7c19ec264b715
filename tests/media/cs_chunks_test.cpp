// Sound chunks of the compressed sound track writer, read back with the Vantor DPCM decoder and
// the Vantor library: level tables, the literal chunk, every layout and level, one sample frame,
// trees too deep to write, sound codec chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "compressor/zuvo_soundenc.h"
#include "decoder/olm_alloc.h"
#include "media/csfile/cs_chunks.h"
#include "tests/media/olm_out.h"
#include "tests/support/vant_writer.h"
#include "vantor/vant_dpcm.h"
#include "vantor/vantor.h"

namespace {

// Holds the four Huff handles that CSWriteDpcmChunk takes as an array, opening them on
// construction and closing them on destruction.
struct Encoders {
  Encoders() {
    for (auto &h : huffs) h = HuffOpen(1);
  }
  ~Encoders() {
    for (auto h : huffs) HuffClose(h);
  }
  Huff *huffs[4];
};

// Reads a little-endian 32-bit word.
uint32_t Load32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// For 16-bit sound it returns sample i as a signed little-endian value; for 8-bit sound it returns
// byte i unsigned, 0 to 255.
int32_t Sample(const std::vector<uint8_t> &pcm, size_t i, bool sixteen) {
  return sixteen ? int16_t(uint16_t(pcm[2 * i] | pcm[2 * i + 1] << 8)) : pcm[i];
}

// Sound of `frames` sample frames: a loud tone with noise (8-bit samples wrap through 0 and
// 255), or noise over the whole range.
std::vector<uint8_t> MakeSound(uint32_t frames, uint32_t bits, uint32_t channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> pcm;
  // Every third seed gives pure noise. The other seeds give a tone whose frequency depends on
  // seed%5, with channels offset by 37 frames.
  const bool noise = seed % 3 == 0;
  for (uint32_t f = 0; f < frames; f++)
    for (uint32_t c = 0; c < channels; c++) {
      const double tone = std::sin((f + 37.0 * c) * 0.05 * (1 + seed % 5));
      const int32_t r = int32_t(rng() % 2001) - 1000;
      if (bits == 16) {
        const int32_t v = noise ? int32_t(rng() % 65536) - 32768 : std::clamp(int32_t(tone * 32000) + r, -32768, 32767);
        pcm.push_back(uint8_t(v));
        pcm.push_back(uint8_t(v >> 8));
      } else {
        // The noise term r/200 lies in -5..5, so the sum can leave 0..255 and wrap, as with
        // 128+127+5 = 260, which becomes 4.
        pcm.push_back(noise ? uint8_t(rng()) : uint8_t(128 + int32_t(tone * 127) + r / 200));
      }
    }
  return pcm;
}

std::vector<uint8_t> DpcmChunk(const std::vector<uint8_t> &pcm, uint32_t bits, uint32_t channels, CSLevel level) {
  OlmOut out;
  Encoders e;
  // The size the writer returns must equal the bytes it actually wrote.
  const uint32_t size = CSWriteDpcmChunk(out.file(), e.huffs, pcm.data(), uint32_t(pcm.size()), bits, channels, level);
  std::vector<uint8_t> chunk = out.bytes();
  EXPECT_EQ(size, chunk.size());
  return chunk;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t> &chunk) {
  // Word 0 of the chunk is its size and word 1 the unpacked byte count. The buffer gets 64 spare
  // bytes filled with 0xA5, and it is cut to the count the decoder reports, so extra output shows
  // up as a size mismatch.
  std::vector<uint8_t> out(Load32(chunk.data() + 4) + 64, 0xA5);
  const uint32_t n = VantDecompressSoundTo(chunk.data() + 8, uint32_t(chunk.size() - 8), Load32(chunk.data() + 4),
                                           out.data(), uint32_t(out.size()));
  out.resize(n);
  return out;
}

// The mask and limit expected from CSLevelFor for each pair of level and sample bits.
TEST(CsChunks, LevelTables) {
  struct Case {
    uint32_t level, bits;
    int32_t mask;
    uint32_t limit;
  } cases[] = {
      {0, 8, 255, 0},      {0, 16, 65535, 0},     {9, 16, 65535, 3},  {57, 16, -128, 217}, {157, 16, -128, 217},
      {10, 8, -2, 1},      {15, 8, -2, 1},        {95, 8, -32, 28},   {99, 16, -2048, 2969}, {40, 16, -64, 64},
  };
  for (const Case &c : cases) {
    const CSLevel l = CSLevelFor(c.level, c.bits);
    EXPECT_EQ(l.mask, c.mask) << c.level << " " << c.bits;
    EXPECT_EQ(l.limit, c.limit) << c.level << " " << c.bits;
  }
}

TEST(CsChunks, LiteralChunk) {
  // Header 1, 0, 0; the tree's present bit 1; a single leaf 0, delta 1 (8 bits), closing 0;
  // base 100 (8 bits); two deltas of no bits: 29 00 19, padded to 12 bytes with the two words.
  const std::vector<uint8_t> chunk = DpcmChunk({100, 101, 102}, 8, 1, CSLevelFor(0, 8));
  // Word 0 is 12, the chunk size, and word 1 is 3, the bytes of sound.
  const std::vector<uint8_t> expected = {0x0C, 0, 0, 0, 0x03, 0, 0, 0, 0x29, 0x00, 0x19, 0x00};
  EXPECT_EQ(chunk, expected);
  EXPECT_EQ(Decode(chunk), (std::vector<uint8_t>{100, 101, 102}));
}

TEST(CsChunks, DpcmRoundTrips) {
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t level : {0u, 7u, 13u, 57u, 84u, 99u})
        for (uint32_t seed = 1; seed <= 3; seed++) {
          SCOPED_TRACE(testing::Message() << bits << "-bit, " << channels << " channels, level " << level << ", seed "
                                          << seed);
          // Frame counts of 1+seed*700 are all odd, and seed+level changes which runs are pure
          // noise.
          const std::vector<uint8_t> pcm = MakeSound(1 + seed * 700, bits, channels, seed + level);
          const CSLevel l = CSLevelFor(level, bits);
          const std::vector<uint8_t> chunk = DpcmChunk(pcm, bits, channels, l);
          // Every chunk is padded to a multiple of 4 bytes, and its first word holds that padded
          // size.
          ASSERT_EQ(chunk.size() % 4, 0u);
          EXPECT_EQ(Load32(chunk.data()), chunk.size());
          const std::vector<uint8_t> got = Decode(chunk);
          ASSERT_EQ(got.size(), pcm.size());
          // Levels 0 to 9 must decode exactly. Higher levels may differ per sample by up to the
          // level's limit.
          if (level / 10 == 0) {
            EXPECT_EQ(got, pcm);
            continue;
          }
          // Samples of all channels are counted together, since each is compared on its own.
          const size_t samples = pcm.size() / (bits / 8);
          uint32_t worst = 0;
          for (size_t i = 0; i < samples; i++)
            worst = std::max<uint32_t>(worst, uint32_t(std::abs(Sample(got, i, bits == 16) - Sample(pcm, i, bits == 16))));
          EXPECT_LE(worst, l.limit);
        }
}

TEST(CsChunks, OneSampleFrame) {
  struct Case {
    uint32_t bits, channels;
    std::vector<uint8_t> frame;
  } cases[] = {{8, 1, {7}}, {8, 2, {7, 250}}, {16, 1, {0x34, 0x92}}, {16, 2, {0x01, 0x80, 0xFF, 0x7F}}};
  for (const Case &c : cases) {
    const std::vector<uint8_t> chunk = DpcmChunk(c.frame, c.bits, c.channels, CSLevelFor(0, c.bits));
    EXPECT_EQ(Decode(chunk), c.frame) << c.bits << " " << c.channels;
  }
}

TEST(CsChunks, TreesTooDeepAreBuiltFromHalvedCounts) {
  // 8-bit mono deltas with Fibonacci counts over 32 values: a 31-bit code, too long to write.
  std::vector<uint64_t> fib{1, 1};
  while (fib.size() < 32) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::vector<uint8_t> pcm{128};
  // Delta s*7 is repeated fib[s] times. For s 0 to 31 these deltas are 32 distinct values up to
  // 217, so the counts follow the Fibonacci sequence exactly and the sound runs to millions of
  // samples.
  for (uint32_t s = 0; s < 32; s++)
    for (uint64_t k = 0; k < fib[s]; k++) pcm.push_back(uint8_t(pcm.back() + s * 7));
  const std::vector<uint8_t> chunk = DpcmChunk(pcm, 8, 1, CSLevelFor(0, 8));
  EXPECT_TRUE(Decode(chunk) == pcm);
}

// The sound of a buffer, handed out as a track writer's fetch does.
struct Source {
  const std::vector<uint8_t> *pcm;
  size_t pos = 0;
  static uint32_t Fetch(void *context, uint8_t *buffer, uint32_t bytes) {
    auto *s = static_cast<Source *>(context);
    const uint32_t n = uint32_t(std::min<size_t>(bytes, s->pcm->size() - s->pos));
    std::memcpy(buffer, s->pcm->data() + s->pos, n);
    s->pos += n;
    return n;
  }
};

TEST(CsChunks, CodecChunksDecodeInTheLibrary) {
  for (uint32_t dct : {1u, 0u}) {
    SCOPED_TRACE(dct ? "DCT" : "DFT");
    // 22050/15 gives 1470 frames per chunk, which at 4 bytes each is 5880 bytes.
    const uint32_t rate = 22050, per_frame = 2 * 2 * 1470; /* 16-bit stereo, 1/15 s per frame */
    // 12*5880/4 = 17640 frames, 70560 bytes, twice what six chunks ask for. Seed 4 gives a tone,
    // not noise.
    const std::vector<uint8_t> pcm = MakeSound(12 * per_frame / 4, 16, 2, 4);
    ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(rate, 2, dct);
    ASSERT_NE(enc, nullptr);
    Source src{&pcm};
    vanttest::Movie m;
    m.frame_rate = 66;
    m.track_formats[0] = rate | VANT_FORMAT_COMPRESSED | VANT_FORMAT_STEREO | VANT_FORMAT_16BIT | VANT_FORMAT_SOUND |
                         (dct ? VANT_FORMAT_CODEC_DCT : 0x08000000u);
    std::vector<uint32_t> unpacked;
    for (int f = 0; f < 6; f++) {
      OlmOut out;
      uint32_t decoded = 0;
      const uint32_t size = CSWriteCodecChunk(out.file(), enc, 30, per_frame, Source::Fetch, &src, &decoded);
      const std::vector<uint8_t> chunk = out.bytes();
      ASSERT_EQ(size, chunk.size());
      ASSERT_EQ(size % 4, 0u);
      EXPECT_EQ(Load32(chunk.data()), size);
      // Word 1 of each chunk is the unpacked byte count, which is also reported through decoded
      // and is at least the bytes asked.
      EXPECT_EQ(Load32(chunk.data() + 4), decoded);
      EXPECT_GE(decoded, per_frame);
      unpacked.push_back(decoded);
      vanttest::Frame fr;
      fr.runs = {vanttest::Solid(63, 1)};
      // The frame's sound track gets the chunk without its leading size word.
      fr.sound[0] = std::vector<uint8_t>(chunk.begin() + 4, chunk.end());
      m.frames.push_back(fr);
    }
    utilfree(enc);
    const vanttest::Written w = vanttest::WriteMovie(m);
    Vant *v = VantOpenMemory(w.file.data(), w.file.size(), 0, 0);
    ASSERT_NE(v, nullptr) << VantLastError();
    std::vector<uint8_t> sound(65536);
    for (int f = 0; f < 6; f++) {
      // Each frame read from the movie must give at least the bytes its chunk reported as
      // unpacked.
      EXPECT_GE(VantReadTrackSound(v, sound.data(), uint32_t(sound.size()), VANT_TRACK_BIT(0)), unpacked[f]) << f;
      VantAdvanceFrame(v);
    }
    VantClose(v);
  }
  { // nothing asked, nothing written
    OlmOut out;
    ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(22050, 1, 1);
    const std::vector<uint8_t> pcm(100, 0);
    Source src{&pcm};
    uint32_t decoded = 7;
    EXPECT_EQ(CSWriteCodecChunk(out.file(), enc, 4, 0, Source::Fetch, &src, &decoded), 0u);
    EXPECT_EQ(decoded, 0u);
    EXPECT_EQ(out.bits(), 0u);
    utilfree(enc);
  }
}

TEST(CsChunks, PlainChunk) {
  OlmOut out;
  const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5};
  // The 4-byte size word and 5 bytes of sound make 9, which is padded with zeros to 12.
  EXPECT_EQ(CSWritePlainChunk(out.file(), pcm.data(), 5), 12u);
  EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{12, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
}

}  // namespace
