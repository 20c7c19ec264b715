// The FLIC reader on files written by tests/media/flic_tool.py from the published layout, on
// headers built here, and on damaged chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "media/readers/flic.h"
#include "tests/media/flic_test_util.h"

namespace {

using namespace flic_test;

// Fixtures are made once for the whole suite by running the Python tool; every test reads them
// from the one shared directory and writes its own files beside them.
class FlicRead : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    // The tool must exit with success, or the suite's setup fails before any test runs.
    ASSERT_TRUE(avi_test::run(tool() + "make " + dir->path()));
  }
  static void TearDownTestSuite() { delete dir; }
  // Created in SetUpTestSuite and deleted in TearDownTestSuite, so it is null outside the suite.
  static TempDir *dir;
};
TempDir *FlicRead::dir = nullptr;

// One line of fixtures.txt: a file name, its picture size and its frame count.
struct Listed {
  std::string name;
  uint32_t width, height, frames;
};

std::vector<Listed> listed(const TempDir &d) {
  std::vector<Listed> out;
  std::ifstream in(d.file("fixtures.txt"));
  Listed l;
  while (in >> l.name >> l.width >> l.height >> l.frames) out.push_back(l);
  return out;
}

TEST_F(FlicRead, EveryChunkKindOfThePublishedLayoutReadsExactly) {
  std::vector<Listed> all = listed(*dir);
  ASSERT_EQ(all.size(), 4u);
  for (const Listed &l : all) {
    SCOPED_TRACE(l.name);
    std::vector<uint8_t> expect = slurp(dir->file(l.name + ".expect"));
    // Each frame in the .expect file is width x height pixels followed by its 768-byte palette, so
    // frame i starts at per * i.
    size_t per = size_t(l.width) * l.height + 768;
    ASSERT_EQ(expect.size(), per * l.frames);
    FlicFile *r = OLMFlicOpen(dir->file(l.name).c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, l.width);
    EXPECT_EQ(r->height, l.height);
    // Padded sizes round up to a multiple of 4: a width of 13 gives 16, and 16 stays 16.
    EXPECT_EQ(r->padded_width, (l.width + 3) & ~3u);
    EXPECT_EQ(r->padded_height, (l.height + 3) & ~3u);
    EXPECT_EQ(r->frame_count, l.frames);
    // The caller's buffer starts dirty: frame 1 clears it, padding included.
    std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height, 0xEE);
    for (uint32_t i = 0; i < l.frames; i++) {
      SCOPED_TRACE(i);
      const uint8_t *want = expect.data() + per * i;
      int32_t result = OLMFlicGetNext(r, buf.data());
      // Result 2 marks a frame whose palette differs from the frame before, and frame 0 always
      // counts as changed; the i == 0 test comes first, so want - 768 is only read for later
      // frames.
      bool palette_changed = i == 0 || memcmp(want + per - 768, want - 768, 768) != 0;
      EXPECT_EQ(result, palette_changed ? 2 : 1);
      // The whole padded buffer is compared, so the pixels beside and below the picture must come
      // out 0.
      EXPECT_TRUE(buf == padded(want, l.width, l.height));
      EXPECT_EQ(memcmp(OLMFlicGetPalette(r), want + per - 768, 768), 0);
    }
    // After the last frame comes frame 1 again.
    EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 2);
    // The wrap also resets frames_decoded to 1 instead of letting it grow past frame_count.
    EXPECT_TRUE(buf == padded(expect.data(), l.width, l.height));
    EXPECT_EQ(r->frames_decoded, 1u);
    OLMFlicClose(r);
  }
}

TEST_F(FlicRead, GotoRestartsWhenNotAheadAndStopsAtTheLastFrame) {
  // Index 1 is the second fixture in the order of fixtures.txt.
  Listed l = listed(*dir)[1];
  std::vector<uint8_t> expect = slurp(dir->file(l.name + ".expect"));
  size_t per = size_t(l.width) * l.height + 768;
  // Frame numbers here are 1-based: n = 1 is the first frame of the .expect file.
  auto frame = [&](uint32_t n) { return padded(expect.data() + per * (n - 1), l.width, l.height); };
  FlicFile *r = OLMFlicOpen(dir->file(l.name).c_str());
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
  struct Step {
    uint32_t target, lands_on;
    int32_t result;  // 2: frame 1's palette was decoded on the way
  } steps[] = {{3, 3, 2}, {5, 5, 1}, {5, 5, 2}, {100, l.frames, 2}, {2, 2, 2}, {0, 1, 2}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.target);
    EXPECT_EQ(OLMFlicGoto(r, s.target, buf.data()), s.result);
    EXPECT_EQ(r->frames_decoded, s.lands_on);
    EXPECT_TRUE(buf == frame(s.lands_on));
  }
  OLMFlicClose(r);
}

TEST_F(FlicRead, TruncatedFileStopsWhereItsFramesEnd) {
  Listed l = listed(*dir)[2];
  std::vector<uint8_t> bytes = slurp(dir->file(l.name));
  // Half the file keeps some whole frames and ends inside a later one.
  bytes.resize(bytes.size() / 2);
  std::string path = dir->file("cut.flc");
  avi_test::spit(path, bytes);
  FlicFile *r = OLMFlicOpen(path.c_str());
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
  // Asking for the last frame still returns 2, since frame 1's palette is decoded on the way.
  EXPECT_EQ(OLMFlicGoto(r, l.frames, buf.data()), 2);
  uint32_t reached = r->frames_decoded;
  EXPECT_LT(reached, l.frames);
  EXPECT_GT(reached, 0u);
  // Once the file's frames run out, GetNext returns 1 and frames_decoded stays put instead of
  // wrapping to frame 1.
  EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 1);
  EXPECT_EQ(r->frames_decoded, reached);
  OLMFlicClose(r);
}

// A file of one header and the given frames.
struct Header {
  uint16_t magic = 0xAF12;
  uint16_t width = 8, height = 4, depth = 8;
  uint32_t speed = 40;
  int32_t creator = 0;
};

// Writes the 128-byte header little-endian and appends the frames whole; offset 0 gets the total
// file size, offset 6 the frame count, and offset 80 the value 128, where the first frame starts.
std::vector<uint8_t> flic_file(const Header &h, const std::vector<std::vector<uint8_t>> &frames) {
  std::vector<uint8_t> f(128, 0);
  // put16 keeps only the low 16 bits of v, so a frame count above 65535 wraps.
  auto put16 = [&](size_t at, uint32_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v), put16(at + 2, v >> 16); };
  put16(4, h.magic);
  put16(6, uint32_t(frames.size()));
  put16(8, h.width);
  put16(10, h.height);
  put16(12, h.depth);
  put32(16, h.speed);
  // The creator goes in as its two's-complement bits, so -6667 is written as 0xFFFFE5F5.
  put32(26, uint32_t(h.creator));
  put32(80, 128);
  for (const auto &fr : frames) f.insert(f.end(), fr.begin(), fr.end());
  put32(0, uint32_t(f.size()));
  return f;
}

// A frame holding the given chunks (type and data).
std::vector<uint8_t> flic_frame(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> &chunks) {
  // The 16-byte frame header: size at offset 0, the 0xF1FA magic at 4, the chunk count at 6, the
  // rest zero.
  std::vector<uint8_t> f(16, 0);
  for (const auto &[type, data] : chunks) {
    // A chunk's size counts its own 6-byte header, so an empty chunk has size 6.
    uint32_t size = uint32_t(data.size() + 6);
    uint8_t h[6] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), uint8_t(type),
                    uint8_t(type >> 8)};
    f.insert(f.end(), h, h + 6);
    f.insert(f.end(), data.begin(), data.end());
  }
  uint32_t size = uint32_t(f.size());
  for (int k = 0; k < 4; k++) f[size_t(k)] = uint8_t(size >> (8 * k));
  // Only the low byte of the chunk count is written; byte 7 stays 0.
  f[4] = 0xFA, f[5] = 0xF1, f[6] = uint8_t(chunks.size());
  return f;
}

TEST_F(FlicRead, HeaderGivesThePeriodOrRefusesTheFile) {
  // Periods are negative counts of 1/100000 s: FLI speed counts 1/70 s, so 5 gives 500000 / 70 =
  // 7142.86, cut to 7142; FLC speed counts milliseconds, so 66 gives 6600, and the creator's value
  // is taken only when it agrees with the speed, as -6667 does with 66.
  struct Case {
    const char *what;
    Header h;
    int32_t period;  // 0: the open fails
  } cases[] = {
      {"FLI speed 5 (1/70 s)", {0xAF11, 8, 4, 8, 5, 0}, -7142},
      {"FLI speed 0", {0xAF11, 8, 4, 8, 0, 0}, -20000},
      {"FLI of another depth", {0xAF11, 8, 4, 0, 5, 0}, -7142},
      {"FLC exact period in the creator", {0xAF12, 8, 4, 8, 66, -6667}, -6667},
      {"FLC creator 0", {0xAF12, 8, 4, 8, 66, 0}, -6600},
      {"FLC creator not matching the speed", {0xAF12, 8, 4, 8, 66, -5000}, -6600},
      {"FLC speed 0", {0xAF12, 8, 4, 8, 0, 0}, -20000},
      {"FLC speed above 30 s", {0xAF12, 8, 4, 8, 30001, 0}, -20000},
      {"FLC 8192 wide", {0xAF12, 8192, 4, 8, 40, 0}, -4000},
      {"FLC depth 16", {0xAF12, 8, 4, 16, 40, 0}, 0},
      {"FLC 8200 wide", {0xAF12, 8200, 4, 8, 40, 0}, 0},
      {"FLI 8200 high", {0xAF11, 8, 8200, 8, 5, 0}, 0},
      {"zero width", {0xAF12, 0, 4, 8, 40, 0}, 0},
      {"unknown magic", {0x1234, 8, 4, 8, 40, 0}, 0},
  };
  std::string path = dir->file("header.flc");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is a file of one frame that holds one empty chunk of type 13.
    avi_test::spit(path, flic_file(c.h, {flic_frame({{13, {}}})}));
    FlicFile *r = OLMFlicOpen(path.c_str());
    EXPECT_EQ(r != nullptr, c.period != 0);
    if (r) {
      EXPECT_EQ(r->frame_period, c.period);
    }
    OLMFlicClose(r);
  }
  // A file cut to 100 of the header's 128 bytes must be refused.
  std::vector<uint8_t> shorter = flic_file({}, {});
  shorter.resize(100);
  avi_test::spit(path, shorter);
  EXPECT_EQ(OLMFlicOpen(path.c_str()), nullptr);
}

TEST_F(FlicRead, NameWithoutExtensionTriesFlcThenFli) {
  std::vector<uint8_t> fli = flic_file({0xAF11, 8, 4, 8, 5, 0}, {});
  std::vector<uint8_t> flc = flic_file({}, {});
  // Only pick.fli exists at first, so the name without extension falls back to it.
  avi_test::spit(dir->file("pick.fli"), fli);
  char name[128];
  FlicFile *r = OLMFlicOpen(dir->file("pick").c_str());
  ASSERT_NE(r, nullptr);
  OLMFlicGetName(r, name);
  EXPECT_EQ(std::string(name), dir->file("pick.fli"));
  OLMFlicClose(r);
  // With both files present the .flc one is chosen.
  avi_test::spit(dir->file("pick.flc"), flc);
  r = OLMFlicOpen(dir->file("pick").c_str());
  ASSERT_NE(r, nullptr);
  OLMFlicGetName(r, name);
  EXPECT_EQ(std::string(name), dir->file("pick.flc"));
  OLMFlicClose(r);
  // Nothing named none exists in the directory under either extension.
  EXPECT_EQ(OLMFlicOpen(dir->file("none").c_str()), nullptr);
}

// Damaged chunks on an 8 x 4 picture: what is drawn stays inside its row and the buffer, and
// literals that pass the frame's data are not copied.
TEST_F(FlicRead, DamagedChunksDrawOnlyInsideTheirRows) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char *what;
    uint16_t width, type;
    Bytes data;
    Bytes row0, row1;  // expected, as rows of the padded buffer; the other rows stay 0
  } cases[] = {
      {"word run past the row's end", 8, 7, {1, 0, 1, 0, 4, 0xFB, 9, 8}, {0, 0, 0, 0, 9, 8, 9, 8}, Bytes(8, 0)},
      {"word literal past the row's end", 8, 7, {1, 0, 1, 0, 6, 2, 1, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 1, 2}, Bytes(8, 0)},
      {"line skip past the last row", 8, 7, {2, 0, 0x9C, 0xFF, 1, 0, 0, 0xFF, 5, 5}, Bytes(8, 0), Bytes(8, 0)},
      {"last-byte word writes the picture's last pixel", 7, 7, {1, 0, 0x07, 0x80, 0, 0}, {0, 0, 0, 0, 0, 0, 7, 0}, Bytes(8, 0)},
      {"byte delta beyond the rows", 8, 12, {0xFF, 0xFF, 5, 0, 1, 0, 0xFF, 1}, Bytes(8, 0), Bytes(8, 0)},
      {"byte delta run past the row's end", 8, 12, {1, 0, 1, 0, 1, 6, 0xF0, 3}, Bytes(8, 0), {0, 0, 0, 0, 0, 0, 3, 3}},
      {"byte run longer than the row", 8, 15, {0, 100, 4, 0, 2, 6}, Bytes(8, 4), {6, 6, 0, 0, 0, 0, 0, 0}},
      {"byte run counts of 0", 8, 15, Bytes(40, 0), Bytes(8, 0), Bytes(8, 0)},
      {"literal past the frame's data", 8, 15, {0, 2, 5, 0x9C, 1, 2, 3}, {5, 5, 0, 0, 0, 0, 0, 0}, Bytes(8, 0)},
      {"copy of a short row", 8, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8}, Bytes(8, 0)},
  };
  std::string path = dir->file("damaged.flc");
  // Tracing the first case, the type 7 data reads 1 line, 1 packet, skip 4, count 0xFB (-5): a run
  // of 5 words of 9, 8, of which only 2 fit before x = 8. In the byte run case, packet count 0 and
  // count 100 repeat 4 only to the row's 8 pixels, and the next row reads 0, 2, 6 and gets 6, 6.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Header h;
    h.width = c.width;
    avi_test::spit(path, flic_file(h, {flic_frame({{c.type, c.data}})}));
    FlicFile *r = OLMFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    // An 8 x 4 picture pads to 8 x 4, and width 7 pads to 8, so 32 bytes hold the whole padded
    // picture.
    std::vector<uint8_t> buf(32, 0xEE);
    // Result 1, as none of these chunks is a palette.
    EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 1);
    Bytes want = c.row0;
    want.insert(want.end(), c.row1.begin(), c.row1.end());
    // Rows 2 and 3 must be 0: frame 1 clears the 0xEE bytes before its chunk is drawn.
    want.resize(32, 0);
    EXPECT_EQ(buf, want);
    OLMFlicClose(r);
  }
}

// A last frame that the file ends inside: its size counts a pad byte that the file lacks (as
// animation tools write them), or the file cuts its last chunk.  The chunks the file holds
// whole are drawn; a cut one draws nothing, nor do the chunks after it.
TEST_F(FlicRead, FrameCutShortDrawsItsWholeChunks) {
  using Bytes = std::vector<uint8_t>;
  // These fill the whole 8 x 4 buffer of the default header with 1s or 2s.
  const Bytes first(32, 1), second(32, 2);
  Bytes colour = {1, 0, 0, 1, 10, 20, 30};  // entry 0 becomes 10, 20, 30
  struct Case {
    const char *what;
    std::vector<std::pair<uint16_t, Bytes>> chunks;
    uint32_t cut;  // bytes of the frame the file lacks: its pad byte, or the end of a chunk
    // True grows the frame's size field by cut bytes; false drops cut bytes from the frame's end
    // and leaves its size field as built.
    bool padded;
    int32_t result;
    const Bytes &picture;
    uint8_t red;  // entry 0 of the palette
  } cases[] = {
      {"a pad byte", {{4, colour}, {16, second}}, 1, true, 2, second, 10},
      {"three pad bytes", {{16, second}, {4, colour}}, 3, true, 2, second, 10},
      {"a cut palette after a whole copy", {{16, second}, {4, colour}}, 2, false, 1, second, 0},
      {"a cut copy", {{16, second}}, 1, false, 1, first, 0},
      {"a cut copy before a palette", {{16, second}, {4, colour}}, 20, false, 1, first, 0},
  };
  std::string path = dir->file("cut.flc");
  // In the last case the palette chunk is 6 + 7 = 13 bytes, so cutting 20 ends the file inside the
  // copy chunk, and neither chunk is drawn.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes last = flic_frame(c.chunks);
    if (c.padded) {
      // The last frame ends the file, so the added size counts bytes the file never holds.
      uint32_t size = le32(last, 0) + c.cut;
      for (int k = 0; k < 4; k++) last[size_t(k)] = uint8_t(size >> (8 * k));
    } else {
      last.resize(last.size() - c.cut);
    }
    Bytes file = flic_file({}, {flic_frame({{16, first}}), last});
    avi_test::spit(path, file);
    FlicFile *r = OLMFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> buf(32, 0xEE);
    // Frame 1 is whole, and its copy chunk overwrites the dirty buffer with 1s.
    EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 1);
    EXPECT_EQ(buf, first);
    // Result 2 only where the palette chunk is whole.
    EXPECT_EQ(OLMFlicGetNext(r, buf.data()), c.result);
    EXPECT_EQ(buf, c.picture);
    EXPECT_EQ(r->palette[0], c.red);
    // The cut frame still counts as decoded.
    EXPECT_EQ(r->frames_decoded, 2u);
    OLMFlicClose(r);
  }
}

TEST_F(FlicRead, DamagedPaletteAndFrameSizesStayInBounds) {
  std::string path = dir->file("damaged.flc");
  // A packet that starts at entry 250 sets 6 entries and no more; a second one past the end
  // sets none; the record after the palette keeps its value.
  std::vector<uint8_t> colours = {2, 0, 250, 10};
  // 30 bytes for 10 entries from entry 250, of which only entries 250 to 255 (18 bytes) fit.
  for (int i = 0; i < 30; i++) colours.push_back(uint8_t(100 + i));
  // The second packet skips 10 more entries, from entry 256, and gives one entry of 1, 2, 3.
  colours.insert(colours.end(), {10, 1, 1, 2, 3});
  std::vector<std::vector<uint8_t>> frames = {flic_frame({{4, colours}})};
  // A frame whose size runs far past the file (its one chunk is whole, and drawn), and one
  // whose first chunk has size 0.
  std::vector<uint8_t> huge = flic_frame({{16, std::vector<uint8_t>(32, 9)}});
  // A frame size of 0xFFFFFFF0, far past the file's end; the check on data_capacity at the end
  // shows the data buffer is not grown to it.
  huge[0] = 0xF0, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0xFF;
  std::vector<uint8_t> zero = flic_frame({{16, std::vector<uint8_t>(32, 9)}});
  // Bytes 16 to 19 are the first chunk's size field, just after the 16-byte frame header.
  zero[16] = zero[17] = zero[18] = zero[19] = 0;
  // The oversized frame goes last, so its size runs past the file's end.
  frames.push_back(zero);
  frames.push_back(huge);
  avi_test::spit(path, flic_file({}, frames));
  FlicFile *r = OLMFlicOpen(path.c_str());
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(32, 0xEE);
  EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 2);
  // palette[750 + i] walks entry 250 onward, three bytes per entry.
  for (int i = 0; i < 18; i++) EXPECT_EQ(r->palette[750 + i], 100 + i) << i;
  // Byte 749 is the last byte of entry 249, which no packet reaches.
  EXPECT_EQ(r->palette[749], 0);
  EXPECT_EQ(r->data_capacity, r->data_size);
  EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 1);
  // The frame whose first chunk has size 0 draws nothing, and the cleared buffer stays 0.
  EXPECT_EQ(buf, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(OLMFlicGetNext(r, buf.data()), 1);
  // The oversized frame's one whole copy chunk is still drawn.
  EXPECT_EQ(buf, std::vector<uint8_t>(32, 9));
  EXPECT_EQ(r->frames_decoded, 3u);
  EXPECT_LT(r->data_capacity, 1000u);
  OLMFlicClose(r);
}

}  // namespace
