// The FLIC writer: its header, the coding it picks per frame, the ring frame, refusals and
// write errors, and round trips through our reader and through Pillow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>

#include "media/output/oflic.h"
#include "media/readers/flic.h"
#include "tests/media/flic_movie.h"
#include "tests/media/flic_test_util.h"

namespace {

using namespace flic_test;

// FLIC chunk type codes, compared against the type lists that walk() reports for each frame.
constexpr uint32_t kColor256 = 4, kDeltaFlc = 7, kDeltaFli = 12, kByteRun = 15, kCopy = 16;

// Each test gets its own TempDir, so a leaf such as pick.flc is reused only by the cases inside
// one test.
class OFlic : public testing::Test {
 protected:
  TempDir dir;
};

// From the table, a width is accepted only if it is even and positive, a height only if it is
// positive, and each may be at most 8192. So 3x10, 0x10, -4x10, 4x0, 8194x2 and 2x8193 all give
// null.
TEST_F(OFlic, CreateRefusesSizesTheFormatOrTheReaderCannotHold) {
  struct Case {
    int32_t width, height;
    bool made;
  } cases[] = {{2, 1, true}, {3, 10, false}, {0, 10, false}, {-4, 10, false}, {4, 0, false},
               {8194, 2, false}, {2, 8193, false}, {8192, 1, true}, {2, 8192, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    OFlicFile *w = OLMOFlicCreate(dir.file("size.flc").c_str(), c.width, c.height, 50);
    EXPECT_EQ(w != nullptr, c.made);
    // Close runs even when the create returned null, so this test relies on OLMOFlicClose
    // accepting null.
    OLMOFlicClose(w);
  }
  // A missing folder is not created: the open fails and the create returns null.
  EXPECT_EQ(OLMOFlicCreate(dir.file("no/such/folder/a.flc").c_str(), 8, 8, 50), nullptr);
}

// A negative period becomes a speed of period/-100, truncated: -6667 gives 66 and -100000 gives
// 1000. The raw period is also stored at offset 26. A positive period is taken as the speed
// itself, with 0 at offset 26. Only the 320x200 case expects a 6:5 aspect.
TEST_F(OFlic, HeaderCarriesSpeedCreatorAndAspect) {
  struct Case {
    int32_t width, height, period;
    uint32_t speed, creator, aspect_x, aspect_y;
  } cases[] = {{320, 200, -6667, 66, uint32_t(-6667), 6, 5}, {64, 40, 50, 50, 0, 1, 1},
               {320, 40, -100000, 1000, uint32_t(-100000), 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.period);
    std::string path = dir.file("head");  // ".flc" is added
    OFlicFile *w = OLMOFlicCreate(path.c_str(), c.width, c.height, c.period);
    ASSERT_NE(w, nullptr);
    OLMOFlicClose(w);
    // No frame was put, so the file is only the header plus whatever close writes.
    std::vector<uint8_t> f = slurp(path + ".flc");
    ASSERT_GE(f.size(), 128u);
    EXPECT_EQ(le16(f, 4), 0xAF12u);
    EXPECT_EQ(le16(f, 8), uint32_t(c.width));
    EXPECT_EQ(le16(f, 10), uint32_t(c.height));
    EXPECT_EQ(le16(f, 12), 8u);
    EXPECT_EQ(le16(f, 14), 3u);
    EXPECT_EQ(le32(f, 16), c.speed);
    EXPECT_EQ(le32(f, 26), c.creator);
    EXPECT_EQ(le16(f, 38), c.aspect_x);
    EXPECT_EQ(le16(f, 40), c.aspect_y);
    // The first frame's offset is 128, the header's length.
    EXPECT_EQ(le32(f, 80), 128u);
    // The size field at offset 0 must equal the bytes on disk once the writer is closed.
    EXPECT_EQ(le32(f, 0), f.size());
  }
}

// Frames a writer is given, and the chunk types that their frames must hold.
struct Put {
  std::vector<uint8_t> pixels, palette;  // an empty palette is passed as null
  // Expected chunk types of that frame, in file order. An empty list means a frame with no chunk
  // at all.
  std::vector<uint32_t> types;
};

// Each value is column/16 + row/10, so rows hold runs of 16 equal bytes that byte-run coding packs
// well. For example, pixel 8040 at width 320 is x=40, y=25, giving 2 + 2 = 4.
std::vector<uint8_t> smooth(uint32_t w, uint32_t h) {
  std::vector<uint8_t> f(size_t(w) * h);
  for (size_t i = 0; i < f.size(); i++) f[i] = uint8_t(i % w / 16 + i / w / 10);
  return f;
}
// The frame depends only on the seed, so runs are repeatable. Random bytes defeat both run and
// delta coding.
std::vector<uint8_t> noise(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> f(size_t(w) * h);
  for (auto &v : f) v = uint8_t(rng());
  return f;
}
// f is taken by value. Only the 20x10 block at x 40..59, y 20..29 changes, so a delta against the
// untouched frame covers 200 pixels.
std::vector<uint8_t> touched(std::vector<uint8_t> f, uint32_t w) {
  for (uint32_t y = 20; y < 30; y++)
    for (uint32_t x = 40; x < 60; x++) f[size_t(y) * w + x] = uint8_t(x * y);
  return f;
}
// Entry e has red, green and blue all equal to e. For example, byte 30 is entry 10's red, which is
// 10.
std::vector<uint8_t> grey() {
  std::vector<uint8_t> p(768);
  for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(i / 3);
  return p;
}

TEST_F(OFlic, EachFramePicksTheSmallestCoding) {
  std::vector<uint8_t> pal = grey(), pal2 = grey();
  // This changes only entry 10's red, so the later palette change is a single entry.
  pal2[30] ^= 0xFF;
  struct Case {
    const char *what;
    uint32_t width, height;
    std::vector<Put> puts;
  } cases[] = {
      {"320 x 200: byte runs, byte delta, repeat, palette only", 320, 200,
       {{smooth(320, 200), pal, {kColor256, kByteRun}},
        {touched(smooth(320, 200), 320), {}, {kDeltaFli}},
        {touched(smooth(320, 200), 320), {}, {}},
        {touched(smooth(320, 200), 320), pal2, {kColor256}}}},
      {"640 x 480: word delta", 640, 480,
       {{smooth(640, 480), pal, {kColor256, kByteRun}}, {touched(smooth(640, 480), 640), pal, {kDeltaFlc}}}},
      {"noise is stored raw; an all-zero first palette is not written", 64, 40,
       {{noise(64, 40, 1), std::vector<uint8_t>(768, 0), {kCopy}}, {noise(64, 40, 2), {}, {kCopy}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("pick.flc");
    OFlicFile *w = OLMOFlicCreate(path.c_str(), int32_t(c.width), int32_t(c.height), 50);
    ASSERT_NE(w, nullptr);
    // An empty palette is passed as null, which asks for no palette change. Every put must return
    // 1.
    for (const Put &p : c.puts) EXPECT_EQ(OLMOFlicPutNext(w, p.pixels.data(), p.palette.empty() ? nullptr : p.palette.data()), 1);
    OLMOFlicClose(w);
    std::vector<uint8_t> file = slurp(path);
    std::vector<WalkedFrame> frames = walk(file);
    // Close adds one frame past the puts, which is the ring frame.
    ASSERT_EQ(frames.size(), c.puts.size() + 1);
    for (size_t i = 0; i < c.puts.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].types, c.puts[i].types);
      if (c.puts[i].types.empty()) {
        // A frame with no chunk is just its 16-byte frame header.
        EXPECT_EQ(frames[i].size, 16u);
      }
    }
    // A whole first palette is one packet of 256 entries; a later change is a packet of one.
    if (c.puts[0].types[0] == kColor256) {
      // 778 bytes: a 6-byte chunk header, a 2-byte packet count, a skip byte, a count byte and 768
      // colour bytes.
      EXPECT_EQ(frames[0].sizes[0], 6u + 2 + 2 + 768);
      // Offset 22 is 16 bytes of frame header plus 6 of chunk header, which lands on the packet
      // count. Bytes 24 and 25 are the packet's skip and count, where a count of 0 stands for 256
      // entries.
      EXPECT_EQ(file[frames[0].offset + 22], 1u);
      EXPECT_EQ(file[frames[0].offset + 24], 0u);
      EXPECT_EQ(file[frames[0].offset + 25], 0u);
    }
  }
}

TEST_F(OFlic, RingFrameLeadsBackToFrameOneWithItsPalette) {
  FlicMovie m{48, 30};
  const uint32_t n = 12;  // palettes change at frames 5 and 10
  std::string path = dir.file("ring.flc");
  OFlicFile *w = OLMOFlicCreate(path.c_str(), 48, 30, -6667);
  ASSERT_NE(w, nullptr);
  for (uint32_t i = 0; i < n; i++) ASSERT_EQ(OLMOFlicPutNext(w, m.frame(i).data(), m.palette(i).data()), 1);
  // Close returns the size of the finished file.
  uint32_t size = OLMOFlicClose(w);
  std::vector<uint8_t> file = slurp(path);
  EXPECT_EQ(size, file.size());
  EXPECT_EQ(le32(file, 0), file.size());
  // The frame count at offset 6 is n, so the ring frame is not counted.
  EXPECT_EQ(le16(file, 6), n);
  std::vector<WalkedFrame> frames = walk(file);
  ASSERT_EQ(frames.size(), n + 1);
  // Offset 84 points at the second frame, where the ring frame leads a looping player.
  EXPECT_EQ(le32(file, 84), frames[1].offset);
  // The ring frame is the last thing in the file.
  EXPECT_EQ(frames[n].offset + frames[n].size, file.size());

  FlicFile *r = OLMFlicOpen(path.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->frame_period, -6667);
  std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
  for (uint32_t i = 0; i < n; i++) OLMFlicGetNext(r, buf.data());
  // The reader stops at frame_count. Raising it by one lets GetNext decode the ring frame, for
  // which 2 is the expected result.
  r->frame_count = n + 1;  // let the reader go on into the ring frame
  EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 2);
  // Frame 11's picture and palette turn back into frame 0's and palette 0's, so the ring frame
  // must carry both the pixel delta and the palette.
  EXPECT_TRUE(buf == padded(m.frame(0).data(), 48, 30));
  EXPECT_EQ(memcmp(r->palette, m.palette(0).data(), 768), 0);
  // A player that loops goes on at frame 2.
  OLMFlicGetNext(r, buf.data());
  OLMFlicClose(r);
}

TEST_F(OFlic, MoviesRoundTripThroughOurReaderAndPillow) {
  struct Case {
    uint32_t width, height, frames;
    bool pillow;  // Pillow reports an overrun for raw frames of fewer than 4 bytes
  } cases[] = {{320, 200, 14, true}, {322, 17, 13, true}, {2, 1, 7, false}, {4, 1, 7, true},
               {40, 30, 16, true}, {640, 480, 8, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    FlicMovie m{c.width, c.height, c.width};
    std::string path = dir.file("trip.flc");
    OFlicFile *w = OLMOFlicCreate(path.c_str(), int32_t(c.width), int32_t(c.height), -4000);
    ASSERT_NE(w, nullptr);
    // Frames 3 and 4 come without a palette: the one before stays.
    for (uint32_t i = 0; i < c.frames; i++)
      ASSERT_EQ(OLMOFlicPutNext(w, m.frame(i).data(), i == 3 || i == 4 ? nullptr : m.palette(i).data()), 1);
    OLMOFlicClose(w);

    FlicFile *r = OLMFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    // The reader's frame count matches the puts, again leaving the ring frame out.
    EXPECT_EQ(r->frame_count, c.frames);
    EXPECT_EQ(r->frame_period, -4000);
    std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
    for (uint32_t i = 0; i < c.frames; i++) {
      SCOPED_TRACE(i);
      OLMFlicGetNext(r, buf.data());
      EXPECT_TRUE(buf == padded(m.frame(i).data(), c.width, c.height));
      // For frames 3 and 4, which were put without a palette, this passes only if m.palette(i)
      // equals the last palette that was given.
      EXPECT_EQ(memcmp(r->palette, m.palette(i).data(), 768), 0);
    }
    OLMFlicClose(r);

    // Pillow applies only the first frame's palette; it reads every picture.
    if (!c.pillow) continue;
    ASSERT_TRUE(avi_test::run(tool() + "pillow " + path + " " + dir.file("pillow.raw") + " > /dev/null"));
    std::vector<uint8_t> seen = slurp(dir.file("pillow.raw"));
    // Each frame in pillow.raw is its packed pixels followed by 768 palette bytes. For 320x200
    // that is 64768 bytes per frame.
    size_t per = size_t(c.width) * c.height + 768;
    ASSERT_EQ(seen.size(), per * c.frames);
    // Only frame 0's palette is compared, since Pillow applies no other.
    EXPECT_EQ(memcmp(seen.data() + per - 768, m.palette(0).data(), 768), 0);
    for (uint32_t i = 0; i < c.frames; i++)
      EXPECT_EQ(memcmp(seen.data() + per * i, m.frame(i).data(), per - 768), 0) << "Pillow, frame " << i;
  }
}

TEST_F(OFlic, WriteErrorsClearThePutResult) {
  std::string full = dir.file("full.flc");
  // /dev/full can be opened, but each write to it fails, so the create succeeds and only the
  // writes fail.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  OFlicFile *w = OLMOFlicCreate(full.c_str(), 64, 40, 50);
  ASSERT_NE(w, nullptr);
  int32_t result = 1;
  // The 64,000-byte buffer fills before the first failed write reaches the flag.
  for (uint32_t i = 0; i < 40 && result; i++) result = OLMOFlicPutNext(w, noise(64, 40, i).data(), nullptr);
  std::vector<uint8_t> f = noise(64, 40, 99);
  EXPECT_EQ(result, 0);
  // The failed write sets error_flag to 1.
  EXPECT_EQ(w->error_flag, 1u);
  // Once error_flag is set, a further put also returns 0.
  EXPECT_EQ(OLMOFlicPutNext(w, f.data(), nullptr), 0);
  OLMOFlicClose(w);
}

}  // namespace
