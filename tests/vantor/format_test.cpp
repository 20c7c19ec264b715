/* The Vantor file format: tables, header checks, palette chunks and the chunks of a frame. */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "vantor/vant_format.h"

namespace {

// VantT widens a 6-bit level to 8 bits by copying its top two bits into the low two: 32 gives 128
// | 2 = 130 and 63 gives 252 | 3 = 255. VantRun holds run lengths 1 to 59 in its first 59 entries
// and the powers of two 128 to 2048 in its last five, so index 63 is a run of 2048.
TEST(VantFormat, WideningAndRunTables) {
  for (int i = 0; i < 64; i++) EXPECT_EQ(VantT[i], (i << 2) | (i >> 4)) << i;
  EXPECT_EQ(VantT[32], 130);
  EXPECT_EQ(VantT[63], 255);
  for (int i = 0; i < 59; i++) EXPECT_EQ(VantRun[i], i + 1) << i;
  const uint16_t tail[] = {128, 256, 512, 1024, 2048};
  for (int i = 0; i < 5; i++) EXPECT_EQ(VantRun[59 + i], tail[i]);
}

// A positive rate is multiplied by 100 (66 gives 6600), a negative one is negated (-3333 gives
// 3333), and zero stays zero.
TEST(VantFormat, FramePeriod) {
  EXPECT_EQ(VantFramePeriod(66), 6600u);
  EXPECT_EQ(VantFramePeriod(-3333), 3333u);
  EXPECT_EQ(VantFramePeriod(0), 0u);
  EXPECT_EQ(VantFramePeriod(INT32_MAX), UINT32_MAX); /* saturates instead of wrapping */
}

// Each byte is i * 7 + 1 cut to a byte, so neighbouring bytes differ and any copied or rewritten
// entry stands out against the ramp.
std::array<uint8_t, 768> Ramp() {
  std::array<uint8_t, 768> p;
  for (int i = 0; i < 768; i++) p[i] = uint8_t(i * 7 + 1);
  return p;
}

// One palette chunk and its outcome. Entries not listed in changed must keep their ramp value, so
// a stray write anywhere in the 768 bytes fails the case.
struct PaletteCase {
  const char *name;
  std::vector<uint8_t> chunk;
  uint32_t result;                                    /* chunk length, 0 when refused */
  std::vector<std::pair<int, std::array<uint8_t, 3>>> changed; /* entries that differ from Ramp() */
};

// A chunk's length is four times its first byte (2 gives 8, 3 gives 12). New colours pass through
// VantT, so 5, 1, 2 become 20, 4, 8 and 63, 0, 32 become 255, 0, 130.
TEST(VantFormat, PaletteChunks) {
  const auto ramp = Ramp();
  // Returns the unchanged ramp colour of entry i, which is the value a copy from source entry i
  // must produce.
  auto entry = [&](int i) { return std::array<uint8_t, 3>{ramp[3 * i], ramp[3 * i + 1], ramp[3 * i + 2]}; };
  const PaletteCase cases[] = {
      /* keep 42, new (63, 0, 0x60 & 63 = 32) at entry 42, keep 128, keep 85, padding */
      {"golden", {0x02, 0xA9, 0x3F, 0x00, 0x60, 0xFF, 0xD4, 0x00}, 8, {{42, {255, 0, 130}}}},
      {"keep 128 twice", {0x01, 0xFF, 0xFF, 0x00}, 4, {}},
      /* new at entry 0, then copy 2 entries from source 0: the copy sees the old entry 0 */
      {"copy sees the old palette", {0x02, 0x05, 0x01, 0x02, 0x41, 0x00, 0x00, 0x00}, 8,
       {{0, {20, 4, 8}}, {1, entry(0)}, {2, entry(1)}}},
      /* only the low 6 bits of g and b count */
      {"low 6 bits of g and b", {0x01, 0x01, 0xC2, 0x43}, 4, {{0, {4, 8, 12}}}},
      /* keep 255 entries, then a new colour for entry 255, then one more that is cut */
      {"cut at entry 255", {0x03, 0xFF, 0xFE, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x00, 0x00}, 12,
       {{255, {8, 12, 16}}}},
      /* keep 10, copy 64 from source 250: entries 10..15 from 250..255, then the chunk ends */
      {"copy past the last source entry", {0x02, 0x89, 0x7F, 0xFA, 0x01, 0x01, 0x01, 0x00}, 8,
       {{10, entry(250)}, {11, entry(251)}, {12, entry(252)}, {13, entry(253)}, {14, entry(254)}, {15, entry(255)}}},
      /* a new-colour op whose bytes pass the chunk's own length is not applied */
      {"operation past the chunk length", {0x01, 0x80, 0x01, 0x01, 0x09, 0x09}, 4, {}},
      {"length byte 0", {0x00, 0x01, 0x02, 0x03}, 0, {}},
      {"longer than the bytes given", {0x02, 0x01, 0x02, 0x03}, 0, {}},
  };
  // Each case starts from a fresh ramp, so earlier cases leave nothing behind. A refused chunk
  // must return 0 and leave the palette untouched.
  for (const PaletteCase &c : cases) {
    auto palette = ramp;
    EXPECT_EQ(VantApplyPaletteChunk(palette.data(), c.chunk.data(), uint32_t(c.chunk.size())), c.result) << c.name;
    auto expected = ramp;
    for (const auto &[i, rgb] : c.changed) std::memcpy(&expected[3 * i], rgb.data(), 3);
    EXPECT_EQ(palette, expected) << c.name;
  }
}

// Builds a zeroed header whose 32-bit fields are stored low byte first: signature at 0, width 4,
// height 8, frame count 12, a frame rate of 66 at 16, flags 20, tree block size 52, the four tree
// sizes from 56, and track 0's format at 72.
std::vector<uint8_t> HeaderBytes(const char *sig, uint32_t w, uint32_t h, uint32_t frames, uint32_t flags,
                                 uint32_t tree_block, std::array<uint32_t, 4> sizes) {
  std::vector<uint8_t> b(VANT_HEADER_SIZE, 0);
  std::memcpy(b.data(), sig, 4);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
  };
  put(4, w);
  put(8, h);
  put(12, frames);
  put(16, 66);
  put(20, flags);
  put(52, tree_block);
  for (int i = 0; i < 4; i++) put(56 + 4 * i, sizes[i]);
  put(72, 0x1234);
  return b;
}

// Flag bit 0 adds a stored ring frame, so 10 frames with flags 5 store 11.
TEST(VantFormat, HeaderFieldsAndChecks) {
  VantHeader h;
  auto bytes = HeaderBytes("VRX4", 320, 240, 10, 5, 100, {12, 20, 300, 400});
  VantReadHeader(&h, bytes.data());
  EXPECT_EQ(std::memcmp(h.signature, "VRX4", 4), 0);
  EXPECT_EQ(h.width, 320u);
  EXPECT_EQ(h.height, 240u);
  EXPECT_EQ(h.frame_count, 10u);
  EXPECT_EQ(h.frame_rate, 66);
  EXPECT_EQ(h.flags, 5u);
  EXPECT_EQ(h.tree_block_size, 100u);
  EXPECT_EQ(h.tree_sizes[3], 400u);
  EXPECT_EQ(h.track_formats[0], 0x1234u);
  EXPECT_EQ(VantStoredFrames(&h), 11u);

  // file_bytes is the whole file's size. The valid case needs 104 bytes ahead of the table, 5
  // table bytes per stored frame and the tree block (104 + 5 + 10), so a ring frame raises the
  // need to 104 + 10 + 10. A frame count of 0xCCCCCCCD times 5 is 0x400000001, which wraps to 1 in
  // 32 bits and must still be refused.
  struct Case {
    const char *name;
    std::vector<uint8_t> header;
    uint64_t file_bytes;
    VantError expected;
  } cases[] = {
      {"valid", HeaderBytes("VRX2", 8, 8, 1, 0, 10, {12, 12, 12, 20}), 104 + 5 + 10, VANT_OK},
      {"valid with ring frame", HeaderBytes("VRX2", 8, 8, 1, 1, 10, {12, 12, 12, 20}), 104 + 10 + 10, VANT_OK},
      {"ring frame needs its table entries", HeaderBytes("VRX2", 8, 8, 1, 1, 10, {12, 12, 12, 20}), 104 + 5 + 10,
       VANT_ERR_TREE_BLOCK},
      {"signature", HeaderBytes("VRX3", 8, 8, 1, 0, 10, {12, 12, 12, 20}), 1000, VANT_ERR_SIGNATURE},
      {"file shorter than a header", HeaderBytes("VRX2", 8, 8, 1, 0, 10, {12, 12, 12, 20}), 50, VANT_ERR_SIGNATURE},
      {"width 0", HeaderBytes("VRX2", 0, 8, 1, 0, 10, {12, 12, 12, 20}), 1000, VANT_ERR_SIZE},
      {"width not a multiple of 4", HeaderBytes("VRX2", 6, 8, 1, 0, 10, {12, 12, 12, 20}), 1000, VANT_ERR_SIZE},
      {"height not a multiple of 4", HeaderBytes("VRX2", 8, 10, 1, 0, 10, {12, 12, 12, 20}), 1000, VANT_ERR_SIZE},
      {"width past the cap", HeaderBytes("VRX2", 16388, 8, 1, 0, 10, {12, 12, 12, 20}), 1000, VANT_ERR_SIZE},
      {"no frames", HeaderBytes("VRX2", 8, 8, 0, 0, 10, {12, 12, 12, 20}), 1000, VANT_ERR_FRAME_COUNT},
      {"only a ring frame", HeaderBytes("VRX2", 8, 8, 0, 1, 10, {12, 12, 12, 20}), 1000, VANT_ERR_FRAME_COUNT},
      {"more frames than the file", HeaderBytes("VRX2", 8, 8, 200, 0, 0, {12, 12, 12, 20}), 104 + 999,
       VANT_ERR_FRAME_COUNT},
      {"frame count that would wrap 5 x N", HeaderBytes("VRX2", 8, 8, 0xCCCCCCCD, 0, 0, {12, 12, 12, 20}), 2000,
       VANT_ERR_FRAME_COUNT},
      {"tree size below 4", HeaderBytes("VRX2", 8, 8, 1, 0, 10, {12, 3, 12, 20}), 1000, VANT_ERR_TREE_SIZE},
      {"tree size past what a tree can need", HeaderBytes("VRX2", 8, 8, 1, 0, 10, {12, 12, VANT_MAX_TREE_SIZE + 1, 20}),
       1000, VANT_ERR_TREE_SIZE},
      {"tree block past the file", HeaderBytes("VRX2", 8, 8, 1, 0, 11, {12, 12, 12, 20}), 104 + 5 + 10,
       VANT_ERR_TREE_BLOCK},
  };
  // h is reused across cases. The expected code is that of the first check the header fails; for
  // example, flags 1 with frame count 0 is a frame count error, because the ring frame does not
  // count as a frame.
  for (const Case &c : cases) {
    VantReadHeader(&h, c.header.data());
    EXPECT_EQ(VantCheckHeader(&h, c.file_bytes), c.expected) << c.name;
  }
}

// Type bit 0 marks a palette chunk whose length is four times its first byte. Bit t + 1 marks a
// sound chunk for track t, which opens with a 32-bit length that counts itself. Whatever follows
// is the video, so type 1 | 4 | 16 walks palette, track 1 and track 3.
TEST(VantFormat, FrameChunks) {
  /* palette chunk (4 bytes), track 1 (8 bytes), track 3 (4 bytes), video (4 bytes) */
  const std::vector<uint8_t> frame = {0x01, 0xFF, 0xFF, 0x00, 8, 0, 0, 0, 1, 2, 3, 4, 4, 0, 0, 0, 9, 9, 9, 9};
  VantFrameParts parts;
  ASSERT_EQ(VantWalkFrame(frame.data(), uint32_t(frame.size()), 1 | 4 | 16, &parts), 0);
  EXPECT_EQ(parts.palette, frame.data());
  EXPECT_EQ(parts.palette_bytes, 4u);
  EXPECT_EQ(parts.track_chunks[0], nullptr);
  // The track pointer points at the chunk's length word, and its byte count includes those four
  // bytes.
  EXPECT_EQ(parts.track_chunks[1], frame.data() + 4);
  EXPECT_EQ(parts.track_bytes[1], 8u);
  EXPECT_EQ(parts.track_chunks[3], frame.data() + 12);
  EXPECT_EQ(parts.track_bytes[3], 4u);
  EXPECT_EQ(parts.video, frame.data() + 16);
  EXPECT_EQ(parts.video_bytes, 4u);

  /* type 0: the whole frame is video */
  ASSERT_EQ(VantWalkFrame(frame.data(), uint32_t(frame.size()), 0, &parts), 0);
  // With type 0 no chunks are read, so the video covers the whole frame.
  EXPECT_EQ(parts.video, frame.data());
  EXPECT_EQ(parts.video_bytes, frame.size());

  struct Case {
    const char *name;
    std::vector<uint8_t> frame;
    uint8_t type;
  } bad[] = {
      {"palette length 0", {0x00, 0, 0, 0}, 1},
      {"palette past the frame", {0x02, 0, 0, 0}, 1},
      {"sound length below its own word", {3, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"sound past the frame", {12, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"no room for a sound length", {0x01, 0xFF, 0xFF, 0x00, 1, 2}, 3},
  };
  // Each refused walk returns -1 and must leave video_bytes at 0, even though parts still holds
  // the values from the earlier successful walk.
  for (const Case &c : bad) {
    EXPECT_EQ(VantWalkFrame(c.frame.data(), uint32_t(c.frame.size()), c.type, &parts), -1) << c.name;
    EXPECT_EQ(parts.video_bytes, 0u) << c.name;
  }
}

}  // namespace
