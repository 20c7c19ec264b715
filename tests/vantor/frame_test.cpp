/* Frame drawing: literal goldens, runs and dirty groups, destinations and damaged streams. */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/vantor/vant_test_util.h"

namespace {

using namespace vanttest;

/* A file from literal parts: header fields, a tree block and raw frames. */
std::vector<uint8_t> LiteralFile(char version, uint32_t w, uint32_t h, const std::string &trees,
                                 std::array<uint32_t, 4> sizes, std::vector<std::pair<std::string, std::string>> frames) {
  Movie m;
  m.version = version;
  m.width = w;
  m.height = h;
  m.raw_trees = true;
  m.tree_block = Hex(trees);
  m.raw_tree_sizes = sizes;
  for (auto &[palette, video] : frames) {
    Frame f;
    f.has_palette = !palette.empty();
    f.palette_raw = Hex(palette);
    f.raw_video = true;
    f.video = Hex(video);
    m.frames.push_back(f);
  }
  return WriteMovie(m).file;
}

/* The 8-bit picture of frame k, decoded in order from frame 0. */
std::vector<uint8_t> Decode(FrameDecoder &d, uint32_t frames, std::vector<int> *results = nullptr) {
  std::vector<uint8_t> out(d.header.width * d.header.height, 0);
  EXPECT_TRUE(d.target(out.data(), d.header.width, d.header.height));
  for (uint32_t k = 0; k < frames; k++) {
    const int r = d.frame(k);
    if (results) results->push_back(r);
    else EXPECT_EQ(r, 0) << "frame " << k;
  }
  return out;
}

/* Rows of block pixels as they appear in an 8-bit picture of width w. */
std::vector<uint8_t> Blocks(uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 16>> &blocks) {
  std::vector<uint8_t> out(w * h, 0);
  for (size_t b = 0; b < blocks.size(); b++)
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 4; x++)
        out[(b / (w / 4) * 4 + y) * w + b % (w / 4) * 4 + x] = blocks[b][4 * y + x];
  return out;
}

TEST(VantGoldens, SolidFrameWithPaletteChunk) {
  /* Tree block: three absent trees (bits 0, 0, 0); the type tree (1) with a low byte tree (1:
   * leaf 0, value 0xFF, closing 0) and a high byte tree (1: leaf 0, value 0x2A, closing 0),
   * E0 = 0, E1 = 1, E2 = 2, the 16-bit tree leaf 0 with value 0x2AFF, closing 0.  0x2AFF is a
   * solid run (kind 3) of RUN[63] = 2048 blocks in colour 0x2A.
   * Palette chunk: L = 2; A9 keep 42; 3F new r = 63 with g = 00, b = 60 & 63 = 32; FF keep 128;
   * D4 keep 85; 00 padding.  No video bytes: the single-leaf type tree reads none. */
  FrameDecoder d(LiteralFile('2', 8, 8, "d8 bf 54 00 00 04 00 08 00 00", {12, 12, 12, 20},
                             {{"02 A9 3F 00 60 FF D4 00", ""}}));
  ASSERT_EQ(d.error, VANT_OK);
  EXPECT_EQ(d.file.size(), 104u + 5 + 10 + 8);
  EXPECT_EQ(Decode(d, 1), std::vector<uint8_t>(64, 0x2A));
  std::array<uint8_t, 768> palette{};
  palette[3 * 42] = 255;
  palette[3 * 42 + 2] = 130;
  EXPECT_EQ(d.palette, palette);
}

TEST(VantGoldens, MonoPixelOrder) {
  /* mono map: 1; low byte tree 1 [1, 0 01, 0 48, 0]; high 1 [1, 0 00, 0 12, 0]; E 0, 2, 3;
   *   tree 1, leaf 0x0001 (low code 0, high 0), leaf 0x1248 (low 1, high 1), closing 0.
   * mono colour: 1; low 1 [0 05 0]; high 1 [0 09 0]; E 0, 1, 2; leaf 0x0905; closing 0.
   * full: 0 (absent).
   * type: 1; low 1 [0 04 0]; high 1 [0 00 0]; E 0, 1, 2; leaf 0x0004 (mono, RUN[1] = 2).
   * Stream: block 0 mask code 0 (0x0001), block 1 mask code 1 (0x1248) = 02. */
  FrameDecoder d(LiteralFile('2', 8, 4,
                             "17 00 c9 00 48 00 00 10 00 18 00 08 5b 81 12 00 00 04 00 08 00 60 04 02 00 00 10 00 "
                             "20 00 00",
                             {24, 16, 12, 16}, {{"", "02"}}));
  ASSERT_EQ(d.error, VANT_OK);
  /* A = 5, B = 9; mask bit i is pixel (i mod 4, i div 4) */
  EXPECT_EQ(Decode(d, 1), Blocks(8, 4, {{9, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                                        {5, 5, 5, 9, 5, 5, 9, 5, 5, 9, 5, 5, 9, 5, 5, 5}}));
}

TEST(VantGoldens, FullPixelOrder) {
  /* mono map 0, mono colour 0; full: 1; low 1 [1, 0 11, 0 33, 0]; high 1 [1, 0 22, 0 44, 0];
   *   E 0, 1, 2; tree 1, leaf 0x4433 (low 1, high 1), leaf 0x2211 (0, 0), closing 0 (0x4433
   *   has code 0, 0x2211 code 1).  type: leaf 0x0005 (full, RUN[1] = 2).
   * Stream: block 0 rows (first, second) = (0, 1) (1, 0) (0, 0) (1, 1) = c6; block 1 all
   * (0, 1) = aa.  The first value gives pixels 2 and 3, the second pixels 0 and 1, low byte
   * first. */
  FrameDecoder d(LiteralFile('2', 8, 4,
                             "5c 84 19 13 41 04 00 20 00 40 00 a0 61 05 02 00 00 10 00 20 00 00", {12, 12, 24, 16},
                             {{"", "c6 aa"}}));
  ASSERT_EQ(d.error, VANT_OK);
  EXPECT_EQ(Decode(d, 1), Blocks(8, 4, {{0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44,
                                         0x11, 0x22, 0x11, 0x22},
                                        {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44,
                                         0x11, 0x22, 0x33, 0x44}}));
}

TEST(VantGoldens, Vrx4DoubleAndHalfModes) {
  /* The trees of FullPixelOrder in a "VRX4" file of 4 blocks: two full runs of 2.
   * Stream: mode 1 (double, read once for the run); block 0 (0, 1), block 1 (1, 0);
   * mode 0 1 (half); block 2 (0, 1) (1, 0), block 3 (1, 1) (0, 0) = 4d 1b. */
  FrameDecoder d(LiteralFile('4', 16, 4,
                             "5c 84 19 13 41 04 00 20 00 40 00 a0 61 05 02 00 00 10 00 20 00 00", {12, 12, 24, 16},
                             {{"", "4d 1b"}}));
  ASSERT_EQ(d.error, VANT_OK);
  EXPECT_EQ(Decode(d, 1),
            Blocks(16, 4,
                   {/* double: a a b b of the first value on rows 0-1, c c d d of the second on rows 2-3 */
                    {0x33, 0x33, 0x44, 0x44, 0x33, 0x33, 0x44, 0x44, 0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22},
                    {0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x33, 0x33, 0x44, 0x44},
                    /* half: each pair forms a row, written to both rows of its pair */
                    {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22},
                    {0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x33, 0x44, 0x33, 0x44}}));
}

TEST(VantGoldens, EscapesWithRecentValues) {
  /* mono map: leaf 0x0001 (E 0, 2, 3); mono colour: leaf 0x0905 (E 0, 1, 2); full absent;
   * type: low [1, 0 03, 0 05, 0], high [1, 0 00, 0 07, 0], E0 = 5, E1 = 6, E2 = 9, tree 1,
   * leaf 0x0703 (low 0, high 1), leaf 0x0005 = E0 (low 1, high 0): code 0 is a solid run of
   * 1 in colour 7, code 1 the escape of R0.
   * Frame 0: 1 0 = 01: the escape yields R0 = 0 (mono, 1 block), then solid 7.
   * Frame 1: the same bits: recent values start at 0 in every frame.
   * Frame 2: 0 1 = 02: solid 7, then the escape yields R0 = 0x0703: solid 7 again. */
  FrameDecoder d(LiteralFile('2', 8, 4,
                             "0b 10 00 00 00 01 80 01 00 56 a0 04 00 00 01 00 02 00 b8 01 05 06 e0 40 01 80 01 40 "
                             "02 40 0a",
                             {16, 16, 12, 24}, {{"", "01"}, {"", "01"}, {"", "02"}}));
  ASSERT_EQ(d.error, VANT_OK);
  const std::array<uint8_t, 16> mono = {9, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  std::array<uint8_t, 16> seven;
  seven.fill(7);
  std::vector<uint8_t> out(32, 0xEE);
  ASSERT_TRUE(d.target(out.data(), 8, 4));
  EXPECT_EQ(d.frame(0), 0);
  EXPECT_EQ(out, Blocks(8, 4, {mono, seven}));
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(d.frame(1), 0);
  EXPECT_EQ(out, Blocks(8, 4, {mono, seven}));
  EXPECT_EQ(d.frame(2), 0);
  EXPECT_EQ(out, Blocks(8, 4, {seven, seven}));
}

TEST(VantGoldens, CodesLongerThanTheLookup) {
  /* full: a right comb of 13 internal nodes, leaves 0x2211 (code 0), 0x0101 x k (k = 1..12),
   * 0x4433 (code of 13 ones); type: a right comb of 14, leaves 0x0001 (full, 1 block, code 0),
   * solid runs of 1 in colours 1..13, 0x2AFF (code of 14 ones); escapes 0xFFF0..0xFFF2.
   * Stream: type 0; 4 rows of (13 ones, 0); type 14 ones: a solid run of 2048 in 0x2A ends
   * the frame.  71 bits. */
  FrameDecoder d(LiteralFile(
      '2', 8, 4,
      "7c 01 09 18 18 81 82 0c 1c 0c a1 04 0a 5b c0 50 84 19 2f 20 01 03 23 50 90 81 83 21 94 40 61 0b 18 12 41 04 fe "
      "3f fe 5f fe bf bb 80 88 62 4e 24 d5 cc 72 2f a9 aa ee 66 da f5 ef 02 1a f0 ef 01 14 40 60 03 08 2a 60 70 07 10 "
      "4a a0 b0 05 0c 35 50 01 ff 1f ff 2f ff 1f 14 15 97 94 96 95 57 54 56 55 d7 d4 d6 f9 01 27 29",
      {12, 12, 120, 128}, {{"", "fe bf ff ef ff fb ff fe 7f 71"}}));
  ASSERT_EQ(d.error, VANT_OK);
  std::array<uint8_t, 16> full, solid;
  for (int y = 0; y < 4; y++) full[4 * y] = 0x11, full[4 * y + 1] = 0x22, full[4 * y + 2] = 0x33, full[4 * y + 3] = 0x44;
  solid.fill(0x2A);
  EXPECT_EQ(Decode(d, 1), Blocks(8, 4, {full, solid}));
}

/* A movie of width x height with one frame of the given runs. */
Movie RunsMovie(uint32_t w, uint32_t h, std::vector<BlockRun> runs) {
  Movie m;
  m.width = w;
  m.height = h;
  Frame f;
  f.runs = std::move(runs);
  m.frames.push_back(f);
  return m;
}

TEST(VantFrames, RunsAndDirtyGroups) {
  /* 20 blocks per row, 2 block rows: 40 blocks in 3 groups */
  const uint32_t w = 80, h = 8;
  Block mono = MonoBlock(1, 2, 0x8001);
  struct Case {
    const char *name;
    std::vector<BlockRun> runs;
    std::vector<uint8_t> groups; /* group bytes and the closing 0 */
  };
  BlockRun mono_run;
  mono_run.kind = kMono;
  mono_run.index = 0;
  mono_run.blocks = {mono};
  std::vector<Case> cases = {
      {"only skips", {Skip(62)}, {0, 0, 0, 0}},
      {"one drawn block in the middle group", {Skip(15), Solid(0, 4), Skip(62)}, {0, 1, 0, 0}},
      {"a solid run across the block row's end", {Skip(17), Solid(4, 9), Skip(62)}, {0, 1, 0, 0}},
      {"a run of 2048 at the last block", {Skip(38), Solid(63, 6)}, {0, 0, 1, 0}},
      {"drawn, then skipped to the end", {mono_run, Skip(62)}, {1, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    const Movie m = RunsMovie(w, h, c.runs);
    FrameDecoder d(WriteMovie(m).file);
    ASSERT_EQ(d.error, VANT_OK) << c.name;
    std::vector<uint8_t> out(w * h, 0xEE);
    ASSERT_TRUE(d.target(out.data(), w, h));
    std::memset(d.dest->groups, 0x55, VantDirtySize(w, h)); /* what the last frame left */
    ASSERT_EQ(d.frame(0), 0) << c.name;
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(w * h, 0xEE);
    PaintFrame(m, m.frames[0], p);
    EXPECT_EQ(out, p.pixels) << c.name;
    std::vector<uint8_t> groups(d.dest->groups, d.dest->groups + 4);
    EXPECT_EQ(groups, c.groups) << c.name;
    /* nothing past the closing byte is written */
    for (uint32_t i = 4; i < VantDirtySize(w, h); i++) ASSERT_EQ(d.dest->groups[i], 0x55) << c.name;
  }
}

TEST(VantFrames, ChangedRectangles) {
  /* 20 blocks per row: group 1 covers blocks 16-19 of row 0 and 0-11 of row 1 */
  const uint32_t w = 80, h = 12;
  struct Case {
    const char *name;
    std::vector<BlockRun> runs;
    std::vector<std::array<uint32_t, 4>> rects;
  } cases[] = {
      {"none", {Skip(62)}, {}},
      {"a group cut by the right edge", {Skip(16), Solid(0, 3), Skip(62)}, {{64, 0, 16, 4}, {0, 4, 48, 4}}},
      {"groups 0 and 1 and the last", {Solid(17, 3), Skip(36), Solid(0, 5)},
       {{0, 0, 80, 4}, {0, 4, 48, 4}, {32, 8, 48, 4}}},
  };
  for (const Case &c : cases) {
    FrameDecoder d(WriteMovie(RunsMovie(w, h, c.runs)).file);
    std::vector<uint8_t> out(w * h, 0);
    ASSERT_TRUE(d.target(out.data(), w, h));
    ASSERT_EQ(d.frame(0), 0) << c.name;
    std::vector<std::array<uint32_t, 4>> rects;
    std::array<uint32_t, 4> r;
    while (VantNextDirtyRect(d.dest, r.data())) rects.push_back(r);
    EXPECT_EQ(rects, c.rects) << c.name;
    EXPECT_EQ(VantNextDirtyRect(d.dest, r.data()), 0);
  }
}

/* A frame with every kind of block on a 12 x 8 movie. */
Movie MixedMovie(char version) {
  Movie m = RunsMovie(12, 8, {});
  m.version = version;
  BlockRun mono;
  mono.kind = kMono;
  mono.index = 1;
  mono.blocks = {MonoBlock(3, 200, 0x1234), MonoBlock(17, 4, 0xF00F)};
  BlockRun full;
  full.kind = kFullBlocks;
  full.index = 1;
  full.mode = version == '4' ? kHalf : kPlain;
  std::array<uint8_t, 16> px;
  for (int i = 0; i < 16; i++) px[i] = uint8_t(40 + i);
  if (version == '4') full.blocks = {Block{{0x2B2A, 0x2D2C, 0x2F2E, 0x3130}}, Block{{0x0102, 0x0304, 0x0506, 0x0708}}};
  else full.blocks = {FullBlock(px), FullBlock(px)};
  m.frames[0].runs = {mono, Skip(0), full, Solid(0, 99)};
  m.frames[0].has_palette = true;
  for (int i = 0; i < 8; i++) m.frames[0].palette.push_back({PalOp::kNew, 0, 0, uint8_t(i * 9), uint8_t(63 - i), uint8_t(i * 5)});
  m.frames[0].palette.push_back({PalOp::kKeep, 127});
  m.frames[0].palette.push_back({PalOp::kKeep, 119});
  return m;
}

TEST(VantFrames, DestinationLayouts) {
  struct Case {
    const char *name;
    char version;
    uint32_t pixel_mode, line_mode, bottom_up, left, top;
  } cases[] = {
      {"8-bit", '2', 0, 0, 0, 0, 0},
      {"8-bit bottom-up, top 0: the first row is the buffer's last", '2', 0, 0, 1, 0, 0},
      {"8-bit doubled rows", '2', 0, 4, 0, 3, 1},
      {"8-bit interlaced: the rows between stay", '2', 0, 2, 0, 1, 2},
      {"8-bit interlaced bottom-up", '4', 0, 2, 1, 2, 1},
      {"16-bit 5-5-5", '4', 0x80, 0, 0, 1, 1},
      {"16-bit 5-6-5 doubled bottom-up", '2', 0xC0, 4, 1, 0, 3},
      {"16-bit 5-5-5 interlaced", '2', 0x80, 2, 0, 5, 0},
  };
  for (const Case &c : cases) {
    const Movie m = MixedMovie(c.version);
    FrameDecoder d(WriteMovie(m).file);
    ASSERT_EQ(d.error, VANT_OK) << c.name;
    Layout l;
    l.bytes_per_pixel = c.pixel_mode ? 2 : 1;
    l.rgb565 = c.pixel_mode == 0xC0;
    l.line_mode = c.line_mode;
    l.bottom_up = c.bottom_up;
    l.left = c.left;
    l.top = c.top;
    l.pitch = (m.width + c.left + 3) * l.bytes_per_pixel;
    l.rows = c.top + m.height * (c.line_mode ? 2 : 1) + 2;
    std::vector<uint8_t> out(l.pitch * l.rows);
    std::mt19937 rng(7);
    for (auto &b : out) b = uint8_t(rng());
    /* the frame area starts as the all-zero picture before the first frame; the guard bands
     * and the rows between interlaced rows keep their noise */
    Picture zero;
    zero.width = m.width;
    zero.height = m.height;
    zero.pixels.assign(m.width * m.height, 0);
    Render(zero, l, out);
    std::vector<uint8_t> expected = out;
    ASSERT_TRUE(d.target(out.data(), l.pitch, l.rows, c.left, c.top, c.pixel_mode, c.bottom_up, int(c.line_mode)))
        << c.name;
    ASSERT_EQ(d.frame(0), 0) << c.name;
    Render(PaintMovie(m)[0], l, expected, true);
    EXPECT_EQ(out, expected) << c.name;
  }
}

TEST(VantFrames, DestinationsThatDoNotFitAreRefused) {
  std::vector<uint8_t> buffer(64 * 64);
  struct Case {
    const char *name;
    uint32_t pitch, rows, left, top, pixel_mode, line_mode, width, height;
    bool ok;
  } cases[] = {
      {"exact fit", 16, 8, 0, 0, 0, 0, 16, 8, true},
      {"one column too many", 16, 8, 1, 0, 0, 0, 16, 8, false},
      {"one row too many", 16, 8, 0, 1, 0, 0, 16, 8, false},
      {"16-bit needs twice the pitch", 31, 8, 0, 0, 0x80, 0, 16, 8, false},
      {"16-bit exact", 32, 8, 0, 0, 0x80, 0, 16, 8, true},
      {"doubled needs twice the rows", 16, 15, 0, 0, 0, 4, 16, 8, false},
      {"doubled exact", 16, 16, 0, 0, 0, 4, 16, 8, true},
      {"interlaced ends on a written row", 16, 15, 0, 0, 0, 2, 16, 8, true},
      {"pixel mode 0x40 alone", 32, 8, 0, 0, 0x40, 0, 16, 8, false},
      {"line mode 6", 16, 8, 0, 0, 0, 6, 16, 8, false},
      {"left far out", 16, 8, 0xFFFFFFF0u, 0, 0, 0, 16, 8, false},
      {"top far out", 16, 8, 0, 0xFFFFFFFFu, 0, 0, 16, 8, false},
  };
  for (const Case &c : cases) {
    VantDestSpec s{};
    s.buffer = buffer.data();
    s.pitch = c.pitch;
    s.rows = c.rows;
    s.left = c.left;
    s.top = c.top;
    s.pixel_mode = c.pixel_mode;
    s.line_mode = c.line_mode;
    s.width = c.width;
    s.stored_height = c.height;
    VantDest *d = VantDestCreate(&s);
    EXPECT_EQ(d != nullptr, c.ok) << c.name;
    VantDestFree(d);
  }
}

TEST(VantFrames, DamagedStreamsStopWithinTheFrame) {
  /* a frame that needs the absent full tree */
  Movie m = MixedMovie('2');
  m.trees[kFull].present = false;
  m.frames[0].runs.erase(m.frames[0].runs.begin() + 2);
  BlockRun full;
  full.kind = kFullBlocks;
  m.frames[0].runs.insert(m.frames[0].runs.begin() + 2, full);
  FrameDecoder absent(WriteMovie(m).file);
  ASSERT_EQ(absent.error, VANT_OK);
  std::vector<uint8_t> out(12 * 8, 0);
  ASSERT_TRUE(absent.target(out.data(), 12, 8));
  EXPECT_EQ(absent.frame(0), -1);

  /* a stream cut at every length: the rest reads as zeros, nothing outside is touched, and a
   * stream cut before its type value is damaged */
  const Written w = WriteMovie(MixedMovie('4'));
  FrameDecoder d(w.file);
  ASSERT_TRUE(d.target(out.data(), 12, 8));
  VantFrameParts parts;
  ASSERT_EQ(VantWalkFrame(&d.file[d.offsets[0]], w.frame_sizes[0], d.types[0], &parts), 0);
  for (uint32_t cut = 0; cut <= parts.video_bytes; cut++) {
    std::vector<uint8_t> stream(parts.video, parts.video + cut);
    const int r = VantDecodeFrame(stream.data(), stream.size(), d.trees(), d.dest);
    EXPECT_TRUE(r == 0 || r == -1) << cut;
    if (cut == 0) {
      EXPECT_EQ(r, -1);
    }
    if (cut == parts.video_bytes) {
      EXPECT_EQ(r, 0);
    }
  }
}

TEST(VantFrames, SimdChoiceKeepsThePixels) {
  const Movie m = MixedMovie('4');
  std::vector<uint8_t> first, second;
  for (int choice : {1, 0}) {
    const int in_use = VantChooseMMX(choice);
    EXPECT_EQ(in_use, choice == 0 ? 0 : VantDetectMMX() == 2);
    FrameDecoder d(WriteMovie(m).file);
    (choice ? first : second) = Decode(d, 1);
  }
  EXPECT_EQ(VantDetectMMX(), 1);
  VantChooseMMX(1);
  EXPECT_EQ(first, second);
}

TEST(VantFrames, SixteenBitColours) {
  std::array<uint8_t, 768> palette{};
  const uint8_t entries[][3] = {{255, 255, 255}, {8, 4, 8}, {7, 3, 7}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int i = 0; i < 6; i++) std::memcpy(&palette[3 * i], entries[i], 3);
  uint16_t t555[256], t565[256];
  VantPalTo555(t555, palette.data());
  VantPalTo565(t565, palette.data());
  const uint16_t e555[] = {0x7FFF, 0x0401, 0x0000, 0x7C00, 0x03E0, 0x001F};
  const uint16_t e565[] = {0xFFFF, 0x0821, 0x0000, 0xF800, 0x07E0, 0x001F};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(t555[i], e555[i]) << i;
    EXPECT_EQ(t565[i], e565[i]) << i;
  }
}

}  // namespace
