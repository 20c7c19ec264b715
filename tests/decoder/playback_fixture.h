// Movies for the playback tests: container images whose frames carry real coded planes, opened
// from memory, under a manual clock that the test moves.
#ifndef ZUVO_TESTS_DECODER_PLAYBACK_FIXTURE_H
#define ZUVO_TESTS_DECODER_PLAYBACK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_timer.h"
#include "platform/clock/clock.h"
#include "tests/support/zuvo_container_writer.h"
#include "tests/support/zuvo_plane_writer.h"

namespace playback_test {

inline int Up8(int n) { return (n + 7) & ~7; }

// A plane whose pixels vary with their position (raw blocks), so that misplaced rows or
// columns show; values lo .. lo + span - 1 (studio ranges by default, so that no colour
// saturates where the renderer's own YUV conversion is compared).
inline std::vector<uint8_t> PatternPlane(int w, int h, int seed, int lo = 16, int span = 220) {
  zuvotest::PlaneSpec spec = zuvotest::UniformPlane(w, h, zuvotest::Skip());
  for (int by = 0; by < h / 8; by++)
    for (int bx = 0; bx < w / 8; bx++) {
      uint8_t px[64];
      for (int i = 0; i < 64; i++) px[i] = uint8_t(lo + (seed + 5 * (bx * 8 + i % 8) + 3 * (by * 8 + i / 8)) % span);
      spec.rows[by][bx] = zuvotest::Raw(px);
    }
  return zuvotest::WritePlane(spec);
}

// Planes of one frame: a pattern in every plane, shifted by the three seeds.
inline ZuvoFixtureFrame FilledFrame(uint32_t w, uint32_t h, int y, int u, int v, bool key = true) {
  ZuvoFixtureFrame f;
  f.key = key;
  int cw = Up8((int(w) + 1) / 2), ch = Up8((int(h) + 1) / 2);
  f.y = PatternPlane(Up8(int(w)), Up8(int(h)), y);
  std::vector<uint8_t> a = PatternPlane(cw, ch, u, 88, 80);
  std::vector<uint8_t> b = PatternPlane(cw, ch, v, 88, 80);
  f.chroma = a;
  f.chroma.insert(f.chroma.end(), b.begin(), b.end());
  return f;
}

// Planes of one frame in which nothing changes.
inline ZuvoFixtureFrame UnchangedFrame(uint32_t w, uint32_t h) {
  ZuvoFixtureFrame f;
  f.key = false;
  int cw = Up8((int(w) + 1) / 2), ch = Up8((int(h) + 1) / 2);
  f.y = zuvotest::WritePlane(zuvotest::UniformPlane(Up8(int(w)), Up8(int(h)), zuvotest::Skip()));
  std::vector<uint8_t> c = zuvotest::WritePlane(zuvotest::UniformPlane(cw, ch, zuvotest::Skip()));
  f.chroma = c;
  f.chroma.insert(f.chroma.end(), c.begin(), c.end());
  return f;
}

// A movie of `frames` key frames of distinct colours.
inline ZuvoFixture FilledMovie(uint32_t w, uint32_t h, uint32_t frames, uint32_t num = 10,
                               uint32_t den = 1) {
  ZuvoFixture fx;
  fx.width = w;
  fx.height = h;
  fx.rate_num = num;
  fx.rate_den = den;
  for (uint32_t k = 0; k < frames; k++)
    fx.frames.push_back(FilledFrame(w, h, int(40 + 7 * k) & 255, int(90 + 3 * k) & 255,
                                    int(160 + 5 * k) & 255));
  return fx;
}

// Installs a manual clock whose OLMTimerRead starts at 1000 ms (0 is "not started" for the
// playback clock) and takes it away again.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.install();
    OLMTimerReset();
    OLMTimerRead(); /* the first reading is 0 */
    clock_.advance_ms(1000);
  }
  void TearDown() override {
    for (ZuvoVideo *v : pretended_) v->open_track_count = 0;
    for (ZuvoVideo *v : open_) ZuvoClose(v);
    ZuvoManualClock::uninstall();
    OLMTimerReset();
  }
  void Advance(uint32_t ms) { clock_.advance_ms(ms); }
  uint32_t Now() { return OLMTimerRead(); }

  // Opens an image (kept alive by the test) from memory; closed in TearDown.
  ZuvoVideo *Open(const ZuvoFixture &fx, uint32_t flags = 0) {
    images_.push_back(ZuvoWriteContainer(fx));
    const std::vector<uint8_t> &img = images_.back();
    ZuvoVideo *v = ZuvoOpenMemory(img.data(), img.size(), flags);
    EXPECT_NE(v, nullptr) << ZuvoGetLastError();
    if (v) open_.push_back(v);
    return v;
  }

  // Stands in for a movie whose sound track opened: the timing paths that depend on open
  // tracks run, while the track's output (none exists in this build) is never reached.
  void PretendTrackOpen(ZuvoVideo *v) {
    v->open_track_count = 1;
    v->sound_on = 1;
    pretended_.push_back(v);
  }

  ZuvoManualClock clock_;
  std::vector<std::vector<uint8_t>> images_;
  std::vector<ZuvoVideo *> open_;
  std::vector<ZuvoVideo *> pretended_;
};

}  // namespace playback_test

#endif
