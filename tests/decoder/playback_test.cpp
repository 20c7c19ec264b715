// Playback timing, frame skipping, conversion, changed rectangles and statistics, on movies
// made with the container and plane writers, under the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/zuvo_pixel.h"
#include "tests/decoder/playback_fixture.h"

using namespace playback_test;

// ZuvoRect lives in the global namespace, where the assertions look for these.
static bool operator==(const ZuvoRect &a, const ZuvoRect &b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
static std::ostream &operator<<(std::ostream &os, const ZuvoRect &r) {
  return os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

namespace {

constexpr uint32_t kBGRX = ZUVO_PIXEL_BGRX32;
// Comparisons of pixels use the portable kernels: the SSE2 loops may round differently from
// the span kernels, and which of them covers a pixel depends on its position.
constexpr uint32_t kExact = kBGRX | ZUVO_CONV_WHOLE_RECT | ZUVO_CONV_NO_MMX;

class Playback : public ClockTest {};

// ---- The early test -------------------------------------------------------------------

TEST_F(Playback, EarlyTestWaitsForTheFramePeriod) {
  struct Case {
    uint32_t after_ms;
    int early;
  } cases[] = {{0, 1}, {50, 1}, {99, 1}, {100, 0}, {150, 0}, {2500, 0}};
  for (const Case &c : cases) {
    ZuvoVideo *v = Open(FilledMovie(16, 16, 3));  // 10 fps: one frame every 100 ms
    ASSERT_TRUE(v);
    EXPECT_EQ(ZuvoIsEarly(v), 0) << "nothing decoded yet";
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    Advance(c.after_ms);
    EXPECT_EQ(ZuvoIsEarly(v), c.early) << c.after_ms << " ms after the first decode";
  }
}

TEST_F(Playback, EarlyTestStates) {
  ZuvoVideo *v = Open(FilledMovie(16, 16, 3));
  ASSERT_TRUE(v);
  EXPECT_EQ(ZuvoIsEarly(nullptr), 0);
  EXPECT_EQ(ZuvoSetPaused(v, 1), 1u);
  EXPECT_EQ(ZuvoIsEarly(v), 1) << "a paused movie waits, even before its first frame";
  EXPECT_EQ(ZuvoSetPaused(v, 0), 0u);
  EXPECT_EQ(ZuvoDecodeFrame(v), 0);
  Advance(5000);
  EXPECT_EQ(ZuvoIsEarly(v), 0);
  ZuvoSetPaused(v, 1);
  EXPECT_EQ(ZuvoIsEarly(v), 1);
}

// The late tolerance is two frame periods (2000 x denominator / numerator ms).  Without open
// tracks a movie that falls more than that behind re-bases its clock: the next frame is then
// due one period after now.
TEST_F(Playback, LateToleranceWithoutTracksRebasesTheClock) {
  struct Case {
    uint32_t late_ms;
    bool rebased;
  } cases[] = {{0, false}, {200, false}, {201, true}, {60000, true}};
  for (const Case &c : cases) {
    ZuvoVideo *v = Open(FilledMovie(16, 16, 3));
    ASSERT_TRUE(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    uint32_t first = Now();
    EXPECT_EQ(v->late_tolerance, 200u);
    Advance(100 + c.late_ms);
    EXPECT_EQ(ZuvoIsEarly(v), 0) << c.late_ms;
    EXPECT_EQ(v->base_time, c.rebased ? Now() : first) << c.late_ms;
    EXPECT_EQ(ZuvoIsEarly(v), c.rebased ? 1 : 0) << c.late_ms;
  }
}

TEST_F(Playback, RateZeroPlaysAsFastAsPossible) {
  ZuvoOverrideFrameRate(0, 0);
  ZuvoVideo *v = Open(FilledMovie(16, 16, 4), ZUVO_OPEN_RATE_OVERRIDE);
  ASSERT_TRUE(v);
  PretendTrackOpen(v);
  EXPECT_EQ(v->rate_num, 0u);
  EXPECT_EQ(v->late_tolerance, 2000u);
  std::vector<uint8_t> dst(16 * 16 * 4);
  for (int k = 0; k < 4; k++) {
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    EXPECT_EQ(ZuvoIsEarly(v), 0);
    Advance(10000);
    EXPECT_EQ(ZuvoConvertRect(v, dst.data(), 64, 16, 0, 0, 0, 0, 16, 16, kBGRX), 0);
    ZuvoAdvanceFrame(v);
  }
  EXPECT_EQ(v->skipped_conversions, 0u);
}

// ---- Frame skipping ---------------------------------------------------------------------

TEST_F(Playback, LateFramesAreSkippedAtMostThreeInARow) {
  struct Case {
    const char *name;
    bool tracks;
    uint32_t open_flags, conv_flags;
    uint32_t late_start_ms;  // clock moved after the first decode
    std::vector<int> result;
    std::vector<bool> converted;
  } cases[] = {
      {"on time", true, 0, 0, 0, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
      {"late: skip skip skip convert", true, 0, 0, 5000, {1, 1, 1, 0, 1}, {0, 0, 0, 1, 0}},
      {"never skip (conversion flag)", true, 0, ZUVO_CONV_NEVER_SKIP, 5000, {1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1}},
      {"never skip (open flag)", true, ZUVO_OPEN_NEVER_SKIP, 0, 5000, {1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1}},
      {"no tracks: never skipped", false, 0, 0, 5000, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZuvoVideo *v = Open(FilledMovie(16, 16, 6), c.open_flags);
    ASSERT_TRUE(v);
    if (c.tracks) PretendTrackOpen(v);
    uint32_t skipped = 0;
    for (size_t k = 0; k < c.result.size(); k++) {
      ASSERT_EQ(ZuvoDecodeFrame(v), 0);
      if (k == 0) Advance(c.late_start_ms);
      std::vector<uint8_t> dst(16 * 16 * 4, 0xEE);
      EXPECT_EQ(ZuvoConvertRect(v, dst.data(), 64, 16, 0, 0, 0, 0, 16, 16, kBGRX | c.conv_flags),
                c.result[k])
          << "frame " << k + 1;
      bool converted = dst[3] == 0;  // BGRx writes 0 into the fourth byte
      EXPECT_EQ(converted, c.converted[k]) << "frame " << k + 1;
      EXPECT_EQ(v->frame_skipped != 0, !c.converted[k]) << "frame " << k + 1;
      // a skipped frame presents nothing
      EXPECT_EQ(ZuvoChangedRects(v, 0) > 0, c.converted[k]) << "frame " << k + 1;
      skipped += c.converted[k] ? 0 : 1;
      ZuvoAdvanceFrame(v);
    }
    EXPECT_EQ(v->skipped_conversions, skipped);
    ZuvoTotals t;
    ZuvoGetTotals(v, &t);
    EXPECT_EQ(t.skipped_conversions, skipped);
    EXPECT_EQ(t.skipped_frames, 0u);
  }
}

// With tracks the clock starts one period early (base frame = frames decoded - 1 before the
// first decode counts), so frame 1's conversion is measured against 200 ms; the tolerance of
// a 10 fps movie is 200 ms.
TEST_F(Playback, LateToleranceOfTheSkipDecision) {
  struct Case {
    uint32_t after_ms;
    int result;
  } cases[] = {{0, 0}, {200, 0}, {400, 0}, {401, 1}, {5000, 1}};
  for (const Case &c : cases) {
    ZuvoVideo *v = Open(FilledMovie(16, 16, 2));
    ASSERT_TRUE(v);
    PretendTrackOpen(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    Advance(c.after_ms);
    std::vector<uint8_t> dst(16 * 16 * 4);
    EXPECT_EQ(ZuvoConvertRect(v, dst.data(), 64, 16, 0, 0, 0, 0, 16, 16, kBGRX), c.result)
        << c.after_ms;
  }
}

// After a long pause no frame is late: resuming re-bases the clock.  The same wait without
// the pause makes the next frame late, and it is skipped.
TEST_F(Playback, PauseAndResumeRebaseTheClock) {
  for (bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "paused" : "not paused");
    ZuvoVideo *v = Open(FilledMovie(16, 16, 3));
    ASSERT_TRUE(v);
    PretendTrackOpen(v);
    std::vector<uint8_t> dst(16 * 16 * 4);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    EXPECT_EQ(ZuvoConvertRect(v, dst.data(), 64, 16, 0, 0, 0, 0, 16, 16, kBGRX), 0);
    if (pause) ZuvoSetPaused(v, 1);
    Advance(60000);
    if (pause) {
      EXPECT_EQ(ZuvoIsEarly(v), 1);
      EXPECT_EQ(ZuvoSetPaused(v, 0), 0u);
      EXPECT_EQ(ZuvoIsEarly(v), 1) << "the next frame is due one period after the resume";
      Advance(100);
    }
    EXPECT_EQ(ZuvoIsEarly(v), 0);
    ZuvoAdvanceFrame(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    EXPECT_EQ(ZuvoConvertRect(v, dst.data(), 64, 16, 0, 0, 0, 0, 16, 16, kBGRX), pause ? 0 : 1);
    EXPECT_EQ(v->skipped_conversions, pause ? 0u : 1u);
  }
}

// A loop back to frame 1 more than 300000 ms after the previous mark restarts the clock at
// the next decode.
TEST_F(Playback, LoopAfterFiveMinutesRestartsTheClock) {
  for (uint32_t wait : {1000u, 300001u}) {
    ZuvoVideo *v = Open(FilledMovie(16, 16, 2));
    ASSERT_TRUE(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    uint32_t first = v->base_time;
    ZuvoAdvanceFrame(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    Advance(wait);
    ZuvoAdvanceFrame(v);
    EXPECT_EQ(v->current_frame, 1u);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    EXPECT_EQ(v->base_time, wait > 300000 ? Now() : first) << wait;
    EXPECT_EQ(v->resync, 0u);
  }
}

TEST_F(Playback, ReadErrorStopsTheMovie) {
  ZuvoVideo *v = Open(FilledMovie(16, 16, 3));
  ASSERT_TRUE(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  ZuvoAdvanceFrame(v);
  v->reader.read_error = 1;
  EXPECT_EQ(ZuvoDecodeFrame(v), 1);
  EXPECT_EQ(v->reader.decoder_call, 0u);
  EXPECT_EQ(ZuvoIsEarly(v), 0);
  v->reader.read_error = 0;
  EXPECT_EQ(ZuvoDecodeFrame(v), 1) << "a stopped movie stays stopped";
  EXPECT_EQ(ZuvoDecodeFrame(nullptr), 0);
}

// A frame whose planes are damaged keeps the picture on show and presents nothing.
TEST_F(Playback, DamagedFrameKeepsThePicture) {
  ZuvoFixture fx = FilledMovie(32, 32, 3);
  fx.frames[1].y.assign(8, 0xFF);  // a Y plane cut short
  fx.frames[1].chroma.clear();
  ZuvoVideo *v = Open(fx);
  ASSERT_TRUE(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  uint32_t set = v->plane_set;
  ZuvoAdvanceFrame(v);
  EXPECT_EQ(ZuvoDecodeFrame(v), 0) << "damage stops nothing";
  EXPECT_EQ(v->plane_set, set);
  EXPECT_EQ(ZuvoChangedRects(v, 0), 0);
  ZuvoAdvanceFrame(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  EXPECT_NE(v->plane_set, set) << "the next good frame is shown";
  EXPECT_EQ(ZuvoChangedRects(v, 0), 1);
}

TEST_F(Playback, DecodeOncePerFrameAndAdvanceWraps) {
  ZuvoVideo *v = Open(FilledMovie(16, 16, 2));
  ASSERT_TRUE(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  EXPECT_EQ(v->frames_decoded, 1u) << "the current frame is decoded once";
  ZuvoAdvanceFrame(v);
  EXPECT_EQ(v->current_frame, 2u);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  ZuvoAdvanceFrame(v);
  EXPECT_EQ(v->current_frame, 1u);
  EXPECT_EQ(v->frames_decoded, 2u);
  EXPECT_EQ(ZuvoSetSoundEnabled(v, 1), 0) << "no track, no output took the request";
}

// Played from a file through a small read-ahead ring, with the idle reads of the early test
// and the decode, every frame decodes as it does from memory.
TEST_F(Playback, PlayingThroughTheReadAheadRing) {
  ZuvoFixture fx = FilledMovie(32, 32, 30);
  std::vector<uint8_t> image = ZuvoWriteContainer(fx);
  const char *dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zuvo_playback_" +
                     std::to_string(getpid()) + ".zuv";
  ASSERT_TRUE(ZuvoWriteContainerFile(path, image));
  ZuvoSetReadBufferSize(16384);
  ZuvoVideo *file = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE | ZUVO_OPEN_NO_IO_THREAD);
  unlink(path.c_str());
  ASSERT_NE(file, nullptr) << ZuvoGetLastError();
  open_.push_back(file);
  ASSERT_EQ(file->preloaded, nullptr) << "reads through the ring";
  ZuvoVideo *mem = Open(fx);
  ASSERT_TRUE(mem);
  size_t plane_bytes = size_t(mem->luma_pitch) * mem->luma_height * 3 / 2;
  for (int k = 1; k <= 30; k++) {
    while (ZuvoIsEarly(file)) Advance(10);
    ASSERT_EQ(ZuvoDecodeFrame(file), 0) << "frame " << k;
    ASSERT_EQ(ZuvoDecodeFrame(mem), 0);
    ASSERT_EQ(0, memcmp(file->planes[file->plane_set], mem->planes[mem->plane_set], plane_bytes))
        << "frame " << k;
    EXPECT_EQ(file->reader.decoder_call, 0u);
    ZuvoRecentStats s;
    ZuvoGetRecentStats(file, &s, 0);
    EXPECT_EQ(s.buffered, file->reader.buffered);
    EXPECT_EQ(s.fill_target, file->reader.fill_target);
    ZuvoAdvanceFrame(file);
    ZuvoAdvanceFrame(mem);
  }
  EXPECT_EQ(file->stop, 0u);
  ZuvoTotals t;
  ZuvoGetTotals(file, &t);
  EXPECT_EQ(t.ring_capacity, 16384u);
  EXPECT_GT(t.ring_high_water, 0u);
}

// A movie cut short (an interrupted copy) plays the frames whose records it holds whole, each
// decoding as in the whole movie, through the ring from a file as from memory.
TEST_F(Playback, MovieCutShortPlaysTheFramesBeforeTheCut) {
  ZuvoFixture fx = FilledMovie(32, 32, 12);
  for (size_t k = 0; k < fx.frames.size(); k += 3) fx.frames[k] = UnchangedFrame(32, 32);
  fx.frames[0] = FilledFrame(32, 32, 1, 2, 3);
  std::vector<uint8_t> image = ZuvoWriteContainer(fx);
  ZuvoVideo *whole = Open(fx);
  ASSERT_TRUE(whole);
  size_t plane_bytes = size_t(whole->luma_pitch) * whole->luma_height * 3 / 2;
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t k = 1; k <= 12; k++) {
    ASSERT_EQ(ZuvoDecodeFrame(whole), 0);
    const uint8_t *p = whole->planes[whole->plane_set];
    pictures.emplace_back(p, p + plane_bytes);
    ZuvoAdvanceFrame(whole);
  }
  uint32_t first = ZUVO_INDEX_OFFSET(ZuvoIndexEntry(whole, 0));
  const char *dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zuvo_cut_" + std::to_string(getpid()) + ".zuv";
  for (int c = 0; c < 20; c++) {
    /* Cuts spread over the records, never on a record's end. */
    uint64_t cut = first + 1 + (image.size() - first - 2) * uint64_t(c) / 19;
    uint32_t expect = 0;
    while (expect < 12 && ZUVO_INDEX_OFFSET(ZuvoIndexEntry(whole, expect + 1)) <= cut) expect++;
    std::vector<uint8_t> part(image.begin(), image.begin() + cut);
    ASSERT_TRUE(ZuvoWriteContainerFile(path, part));
    ZuvoSetReadBufferSize(16384);
    ZuvoVideo *from_file = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE | ZUVO_OPEN_NO_IO_THREAD);
    ZuvoVideo *from_memory = ZuvoOpenMemory(part.data(), part.size(), 0);
    for (ZuvoVideo *v : {from_file, from_memory}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + (v == from_file ? " (file)" : " (memory)"));
      if (expect == 0) {
        EXPECT_EQ(v, nullptr);
        continue;
      }
      ASSERT_NE(v, nullptr);
      open_.push_back(v);
      ASSERT_EQ(v->frame_count, expect);
      for (uint32_t k = 1; k <= expect; k++) {
        while (ZuvoIsEarly(v)) Advance(10);
        ASSERT_EQ(ZuvoDecodeFrame(v), 0);
        ASSERT_EQ(0, memcmp(v->planes[v->plane_set], pictures[k - 1].data(), plane_bytes)) << "frame " << k;
        ZuvoAdvanceFrame(v);
      }
      EXPECT_EQ(v->current_frame, 1u) << "after the last whole frame the movie starts again";
      EXPECT_EQ(v->stop, 0u);
    }
  }
  unlink(path.c_str());
}

// ---- Conversion ------------------------------------------------------------------------

struct Buffer {
  uint32_t width, height, pitch;
  std::vector<uint8_t> bytes;  // the rows, then guard bytes
  static constexpr uint32_t kGuard = 64;
  Buffer(uint32_t w, uint32_t h, uint32_t bpp = 4, uint32_t extra = 0)
      : width(w), height(h), pitch(w * bpp + extra), bytes(size_t(pitch) * h + kGuard, 0xEE) {}
  uint8_t *Row(uint32_t r) { return bytes.data() + size_t(r) * pitch; }
  bool GuardIntact() const {
    return std::all_of(bytes.end() - kGuard, bytes.end(), [](uint8_t b) { return b == 0xEE; });
  }
};

// The source rectangle is kept inside the coded picture, and what is written inside the
// destination's rows.
TEST_F(Playback, ConvertKeepsInsidePicturesAndBuffer) {
  ZuvoFixture fx = FilledMovie(40, 24, 1);
  ZuvoVideo *v = Open(fx);
  ASSERT_TRUE(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  Buffer full(40, 24);
  ASSERT_EQ(ZuvoConvertRect(v, full.bytes.data(), int32_t(full.pitch), 24, 0, 0, 0, 0, 40, 24,
                            kExact),
            0);
  struct Case {
    const char *name;
    uint32_t dx, dy, sx, sy, sw, sh;
    uint32_t out_w, out_h;  // expected pixels written from (dx, dy)
  } cases[] = {
      {"source past the right and bottom", 0, 0, 24, 8, 100, 100, 16, 16},
      {"source starting outside", 0, 0, 50, 30, 10, 10, 0, 0},
      {"destination rows run out", 0, 20, 0, 0, 40, 24, 40, 4},
      {"destination row ends", 30, 0, 0, 0, 40, 24, 10, 24},
      {"destination below the buffer", 0, 24, 0, 0, 40, 24, 0, 0},
      {"huge values", 0, 0, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b(40, 24);
    ZuvoConvertRect(v, b.bytes.data(), int32_t(b.pitch), 24, c.dx, c.dy, c.sx, c.sy, c.sw, c.sh,
                    kExact);
    EXPECT_TRUE(b.GuardIntact());
    for (uint32_t r = 0; r < 24; r++)
      for (uint32_t x = 0; x < 40; x++) {
        bool inside = x >= c.dx && x < c.dx + c.out_w && r >= c.dy && r < c.dy + c.out_h;
        const uint8_t *got = b.Row(r) + 4 * x;
        if (inside) {
          const uint8_t *want = full.Row(c.sy + r - c.dy) + 4 * (c.sx + x - c.dx);
          ASSERT_EQ(0, memcmp(got, want, 4)) << "pixel " << x << "," << r;
        } else {
          ASSERT_EQ(got[0], 0xEE) << "pixel " << x << "," << r << " written";
        }
      }
  }
}

// A negative pitch is a bottom-up buffer: picture row r lies at dst + (height - 1 - r) rows.
// The result equals the top-down conversion with its rows reversed, untouched rows included.
TEST_F(Playback, NegativePitchIsABottomUpBuffer) {
  struct Case {
    uint32_t option;  // display option of the open
    uint32_t type;
    uint32_t dx, dy;
  } cases[] = {{0, ZUVO_PIXEL_BGRX32, 0, 0}, {0, ZUVO_PIXEL_BGR24, 3, 5}, {2, ZUVO_PIXEL_BGRX32, 1, 2},
               {3, ZUVO_PIXEL_RGB565, 0, 1},  {4, ZUVO_PIXEL_BGRX32, 2, 0}, {6, ZUVO_PIXEL_YUY2, 2, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option) + " type " + std::to_string(c.type));
    ZuvoVideo *v = Open(FilledMovie(40, 24, 1), c.option << ZUVO_OPEN_DISPLAY_SHIFT);
    ASSERT_TRUE(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    uint32_t bpp = ZuvoPixelBytes(int(c.type));
    uint32_t W = v->width + 8, H = v->height + 8;
    Buffer top(W, H, bpp, 4), bottom(W, H, bpp, 4);
    ZuvoConvertRect(v, top.bytes.data(), int32_t(top.pitch), H, c.dx, c.dy, 0, 0, v->width,
                    v->height, c.type | ZUVO_CONV_WHOLE_RECT | ZUVO_CONV_NO_MMX);
    ZuvoConvertRect(v, bottom.bytes.data(), -int32_t(bottom.pitch), H, c.dx, c.dy, 0, 0,
                    v->width, v->height, c.type | ZUVO_CONV_WHOLE_RECT | ZUVO_CONV_NO_MMX);
    EXPECT_TRUE(bottom.GuardIntact());
    EXPECT_NE(top.Row(c.dy)[c.dx * bpp], 0xEE) << "the conversion wrote";
    for (uint32_t r = 0; r < H; r++)
      ASSERT_EQ(0, memcmp(top.Row(r), bottom.Row(H - 1 - r), top.pitch)) << "row " << r;
  }
}

// Only the changed blocks are converted unless the whole rectangle is asked for or fewer than
// a quarter of the blocks are unchanged.
TEST_F(Playback, ConvertsOnlyChangedBlocks) {
  ZuvoFixture fx;
  fx.width = 64;
  fx.height = 48;
  fx.frames = {FilledFrame(64, 48, 50, 100, 150), UnchangedFrame(64, 48),
               FilledFrame(64, 48, 90, 120, 140, false)};
  ZuvoVideo *v = Open(fx);
  ASSERT_TRUE(v);
  Buffer first(64, 48);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  EXPECT_LT(v->unchanged_blocks, v->unchanged_threshold);
  ZuvoConvertRect(v, first.bytes.data(), int32_t(first.pitch), 48, 0, 0, 0, 0, 64, 48, kBGRX);
  EXPECT_NE(first.Row(0)[0], 0xEE);
  ZuvoAdvanceFrame(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);  // nothing changed
  EXPECT_GE(v->unchanged_blocks, v->unchanged_threshold);
  Buffer same(64, 48), whole(64, 48);
  ZuvoConvertRect(v, same.bytes.data(), int32_t(same.pitch), 48, 0, 0, 0, 0, 64, 48, kBGRX);
  EXPECT_TRUE(std::all_of(same.bytes.begin(), same.bytes.end(), [](uint8_t b) { return b == 0xEE; }))
      << "unchanged blocks are left alone";
  ZuvoConvertRect(v, whole.bytes.data(), int32_t(whole.pitch), 48, 0, 0, 0, 0, 64, 48,
                  kBGRX | ZUVO_CONV_WHOLE_RECT);
  EXPECT_EQ(whole.bytes, first.bytes);
  ZuvoAdvanceFrame(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);  // everything changed again
  Buffer third(64, 48);
  ZuvoConvertRect(v, third.bytes.data(), int32_t(third.pitch), 48, 0, 0, 0, 0, 64, 48, kBGRX);
  EXPECT_NE(third.bytes, first.bytes);
  EXPECT_NE(third.Row(47)[63 * 4], 0xEE);
}

// ---- Changed rectangles -----------------------------------------------------------------

struct RectCase {
  const char *name;
  uint32_t width, height;
  uint32_t option;  // display option of the open (the conversion picks it up)
  std::vector<std::pair<int, int>> marks;
  uint32_t display_flags;
  std::vector<ZuvoRect> want;
};


TEST_F(Playback, ChangedRectangles) {
  const RectCase cases[] = {
      {"no changed block", 64, 48, 0, {}, 0, {}},
      {"one block", 64, 48, 0, {{1, 1}}, 0, {{16, 16, 16, 16}}},
      {"one block, double height", 64, 48, 1, {{1, 1}}, 0, {{16, 32, 16, 32}}},
      {"one block, every other line", 64, 48, 2, {{1, 1}}, 0, {{16, 32, 16, 32}}},
      {"one block, double width", 64, 48, 3, {{1, 1}}, 0, {{32, 16, 32, 16}}},
      {"one block, double both", 64, 48, 4, {{1, 1}}, 0, {{32, 32, 32, 32}}},
      {"one block, double width every other line", 64, 48, 5, {{1, 1}}, 0, {{32, 32, 32, 32}}},
      {"one block, half source", 64, 48, 6, {{1, 1}}, 0, {{16, 16, 16, 16}}},
      {"48 wide cut into 32 and 16", 64, 48, 0, {{0, 0}, {1, 0}, {2, 1}}, 0,
       {{0, 0, 32, 16}, {32, 16, 16, 16}}},
      {"scaled display: one bounding box", 64, 48, 0, {{0, 0}, {1, 0}, {2, 1}}, ZUVO_RECTS_SCALED,
       {{0, 0, 48, 32}}},
      {"whole frames: none", 64, 48, 0, {{1, 1}}, ZUVO_RECTS_WHOLE_FRAMES, {}},
      {"sorted by row, then column", 64, 48, 0, {{3, 0}, {0, 2}}, 0,
       {{48, 0, 16, 16}, {0, 32, 16, 16}}},
      {"a full row", 64, 48, 0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 0, {{0, 16, 64, 16}}},
      {"cut to the shown picture", 40, 24, 0, {{2, 1}}, 0, {{32, 16, 8, 8}}},
  };
  for (const RectCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZuvoFixture fx = FilledMovie(c.width, c.height, 1);
    ZuvoVideo *v = Open(fx, c.option << ZUVO_OPEN_DISPLAY_SHIFT);
    ASSERT_TRUE(v);
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    memset(v->change_map, 0, v->change_size);
    for (auto [x, y] : c.marks) v->change_map[y * v->change_pitch + x] = 1;
    Buffer b(v->width, v->height);
    ZuvoConvertRect(v, b.bytes.data(), int32_t(b.pitch), v->height, 0, 0, 0, 0, v->width,
                    v->height, kBGRX);
    int n = ZuvoChangedRects(v, c.display_flags);
    ASSERT_EQ(n, int(c.want.size()));
    for (int i = 0; i < n; i++) EXPECT_EQ(v->rects[i], c.want[i]) << i;
  }
}

TEST_F(Playback, ChangedRectanglesOfASkippedFrame) {
  ZuvoVideo *v = Open(FilledMovie(64, 48, 1));
  ASSERT_TRUE(v);
  ASSERT_EQ(ZuvoDecodeFrame(v), 0);
  v->frame_skipped = 1;  // as the skip decision leaves it
  EXPECT_EQ(ZuvoChangedRects(v, 0), 0);
  EXPECT_EQ(ZuvoChangedRects(v, ZUVO_CONV_NEVER_SKIP), 1) << "the whole frame changed";
  EXPECT_EQ(v->rects[0], (ZuvoRect{0, 0, 64, 48}));
}

// Random change maps: at most 8 rectangles, covering every changed block, inside the picture,
// not overlapping, sorted by row and then column.
TEST_F(Playback, ChangedRectanglesCoverEveryChangedBlock) {
  ZuvoVideo *v = Open(FilledMovie(152, 108, 1));  // 10 x 7 blocks, the last ones partly shown
  ASSERT_TRUE(v);
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    v->rect_count = -1;
    int density = 1 + int(rng() % 60);
    memset(v->change_map, 0, v->change_size);
    for (uint32_t i = 0; i < v->change_size; i++)
      if (int(rng() % 100) < density) v->change_map[i] = 1;
    int n = ZuvoChangedRects(v, 0);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 8);
    for (int i = 0; i < n; i++) {
      const ZuvoRect &r = v->rects[i];
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_GT(r.width, 0);
      ASSERT_GT(r.height, 0);
      ASSERT_LE(r.x + r.width, int(v->width));
      ASSERT_LE(r.y + r.height, int(v->height));
      if (i) {
        ASSERT_LT(v->rects[i - 1].y * 65536 + v->rects[i - 1].x, r.y * 65536 + r.x);
      }
      for (int j = 0; j < i; j++) {
        const ZuvoRect &q = v->rects[j];
        bool apart = q.x + q.width <= r.x || r.x + r.width <= q.x || q.y + q.height <= r.y ||
                     r.y + r.height <= q.y;
        ASSERT_TRUE(apart) << "rectangles " << j << " and " << i << " overlap";
      }
    }
    for (uint32_t by = 0; by < v->luma_height / 16; by++)
      for (uint32_t bx = 0; bx < v->change_pitch; bx++) {
        if (!v->change_map[by * v->change_pitch + bx]) continue;
        int px = int(bx * 16), py = int(by * 16);
        bool covered = false;
        for (int i = 0; i < n; i++) {
          const ZuvoRect &r = v->rects[i];
          covered |= px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
        }
        ASSERT_TRUE(covered) << "block " << bx << "," << by << " round " << round;
      }
    ZuvoAdvanceFrame(v);
  }
}

// ---- Statistics --------------------------------------------------------------------------

TEST_F(Playback, RecentStatisticsWindow) {
  struct Case {
    uint32_t num, den;
    uint32_t frame;  // current (and decoded) frame
    uint32_t n_asked, n_used;
  } cases[] = {
      {30, 1, 5, 0, 4},   {30, 1, 40, 0, 29}, {30, 1, 40, 10, 10}, {30, 1, 40, 30, 29},
      {30, 1, 40, 31, 29}, {10, 1, 3, 0, 2},  {30, 1, 1, 0, 1},    {30000, 1001, 40, 0, 29},
  };
  const uint32_t step = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.num) + "/" + std::to_string(c.den) + " frame " +
                 std::to_string(c.frame) + " n " + std::to_string(c.n_asked));
    ZuvoFixture fx = FilledMovie(16, 16, 40, c.num, c.den);
    ZuvoVideo *v = Open(fx);
    ASSERT_TRUE(v);
    for (uint32_t k = 1; k <= c.frame; k++) {
      ASSERT_EQ(ZuvoDecodeFrame(v), 0);
      if (k == c.frame) break;
      Advance(step);  // counted as conversion time by the advance
      ZuvoAdvanceFrame(v);
    }
    ZuvoRecentStats s;
    ZuvoGetRecentStats(v, &s, c.n_asked);
    EXPECT_EQ(s.frames, c.n_used);
    EXPECT_EQ(s.last_fetched, c.frame);
    EXPECT_EQ(s.rate_num, c.num);
    EXPECT_EQ(s.rate_den, c.den);
    // Frame 1 is taken to have started one period before its decode.
    uint32_t ms = c.frame == 1 ? 1000 * c.den / c.num : step * c.n_used;
    EXPECT_EQ(s.ms, ms);
    EXPECT_EQ(s.convert_ms, c.frame == 1 ? 0 : step * c.n_used);
    EXPECT_EQ(s.video_ms, 0u);
    const std::vector<uint8_t> &img = images_.back();
    uint32_t at = ZuvoFixtureIndexOffset(fx);
    auto entry = [&](uint32_t i) { return ZuvoLoad32(img.data() + at + 4 * i) & ~1u; };
    uint64_t bytes = entry(c.frame) - entry(c.frame - c.n_used);
    EXPECT_EQ(s.data_rate, uint32_t(bytes * c.num / (uint64_t(c.den) * c.n_used)));
  }
}

TEST_F(Playback, Totals) {
  ZuvoFixture fx = FilledMovie(48, 32, 6);
  ZuvoVideo *v = Open(fx);
  ASSERT_TRUE(v);
  const uint32_t frame_ms[] = {5, 40, 12, 60, 7};  // decode to early test, frame by frame
  uint32_t start = Now();
  uint32_t sum = 0;
  for (uint32_t ms : frame_ms) {
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    Advance(ms);
    sum += ms;
    ZuvoIsEarly(v);
    ZuvoAdvanceFrame(v);
  }
  ZuvoTotals t;
  ZuvoGetTotals(v, &t);
  const std::vector<uint8_t> &img = images_.back();
  uint32_t records = ZuvoLoad32(img.data() + 4) - (ZuvoLoad32(img.data() + ZuvoFixtureIndexOffset(fx)) & ~1u);
  EXPECT_EQ(t.width, 48u);
  EXPECT_EQ(t.height, 32u);
  EXPECT_EQ(t.playback_ms, Now() - start);
  EXPECT_EQ(t.playback_ms, sum);
  EXPECT_EQ(t.file_rate_num, 10u);
  EXPECT_EQ(t.file_rate_den, 1u);
  EXPECT_EQ(t.rate_num, 10u);
  EXPECT_EQ(t.rate_den, 1u);
  EXPECT_EQ(t.frame_count, 6u);
  EXPECT_EQ(t.frames_decoded, 5u);
  EXPECT_EQ(t.skipped_frames, 0u);
  EXPECT_EQ(t.skipped_conversions, 0u);
  EXPECT_EQ(t.convert_ms, sum);
  EXPECT_EQ(t.slowest_ms, 60u);
  EXPECT_EQ(t.slowest_frame, 4u);
  EXPECT_EQ(t.second_slowest_ms, 40u);
  EXPECT_EQ(t.second_slowest_frame, 2u);
  EXPECT_EQ(t.average_frame, records / 6);
  EXPECT_EQ(t.average_rate, uint32_t(uint64_t(records) * 10 / 6));
  EXPECT_EQ(t.peak_rate, v->peak_rate);
  EXPECT_EQ(t.peak_first, v->peak_first + 1);
  EXPECT_EQ(t.memory_total, v->memory_total);
  EXPECT_GT(t.memory_total, 0u);
  EXPECT_EQ(t.read_speed, 0u) << "a movie in memory reads nothing";
}

// Products that pass 32 bits are computed in 64 bits; results that do not fit saturate.
TEST_F(Playback, TotalsOfLargeCounts) {
  ZuvoVideo *v = Open(FilledMovie(16, 16, 16, 30, 1));
  ASSERT_TRUE(v);
  v->reader.bytes_read = 3000000000ull;  // 3 GB in 1.5 s of reads
  v->reader.read_ms = 1499;
  uint32_t first = ZUVO_INDEX_OFFSET(ZuvoIndexEntry(v, 0));
  v->size_minus_8 = first + 2000000000u;  // 2 GB of records in 16 frames at 30 fps
  ZuvoTotals t;
  ZuvoGetTotals(v, &t);
  EXPECT_EQ(t.read_speed, 2000000000u);
  EXPECT_EQ(t.average_frame, 125000000u);
  EXPECT_EQ(t.average_rate, 3750000000u);
  v->reader.read_ms = 0;
  ZuvoGetTotals(v, &t);
  EXPECT_EQ(t.read_speed, 0xFFFFFFFFu);
}

}  // namespace
