/* Synthetic clips through the whole compressor: every frame of the written file decodes to the
 * compressor's own reference, the output does not depend on the worker count, and the bytes
 * stay near the budgets. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compressor/zuvo_make_state.h"
#include "compressor/zuvomake.h"
#include "decoder/zuvo_format.h"
#include "decoder/zuvo_plane.h"
#include "tests/support/zuvo_test_files.h"

namespace {

enum Kind { kShapes, kNoise, kFade, kCut };

/* Frame i of a clip, w x h BGRA. */
std::vector<uint32_t> ClipFrame(Kind kind, uint32_t w, uint32_t h, uint32_t i) {
  // ClipFrame fills a row-major w x h frame. The rng is seeded from the frame index, so every
  // frame is reproducible but differs from the next. Only kNoise draws from it, four values per
  // pixel in raster order.
  std::vector<uint32_t> px(size_t(w) * h);
  std::mt19937 rng(1234 + i);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      uint32_t r = 0, g = 0, b = 0, a = 255;
      switch (kind) {
        case kShapes: {
          // The box moves 3 px right and 1 px down per frame. The disc is centred where dx is 0,
          // at x = w - 10 - 2i, so it moves 2 px left per frame; for w = 64 it starts at x = 54.
          bool in_box = x >= 2 + 3 * i && x < 18 + 3 * i && y >= 4 + i && y < 20 + i;
          int dx = int(x) - int(w) + 10 + int(2 * i), dy = int(y) - int(h) / 2;
          bool in_disc = dx * dx + dy * dy < 60;
          // Channel values above 255 wrap through the mask at packing rather than saturating.
          r = in_box ? 220 : 30 + x;
          g = in_disc ? 200 : 60 + y;
          b = 90;
          // Alpha varies between 255 and 64, so the clip's alpha plane is not constant.
          a = in_box ? 255 : 64;
          break;
        }
        case kNoise:
          r = rng() & 255;
          g = rng() & 255;
          b = rng() & 255;
          a = rng() & 255;
          break;
        case kFade: {
          // Brightness falls by 25 per frame: 255 at frame 0, 55 at frame 8, and held at 0 from
          // frame 11 on.
          uint32_t level = 255 - std::min<uint32_t>(255, 25 * i);
          r = (x * 8 * level) >> 8 & 255;
          g = (y * 8 * level) >> 8 & 255;
          b = level;
          break;
        }
        case kCut:
          // The picture switches completely at frame 4, giving a scene cut in the middle of the
          // clip.
          r = i < 4 ? 40 + x * 4 : 250 - y * 4;
          g = i < 4 ? 200 : 20 + x;
          b = (x ^ y) * (i < 4 ? 3 : 7);
          break;
      }
      // The bytes are packed with b lowest and a highest, so a little-endian buffer reads B, G, R,
      // A.
      px[size_t(y) * w + x] = (b & 255) | (g & 255) << 8 | (r & 255) << 16 | (a & 255) << 24;
    }
  return px;
}

/* The compressor's reference of every frame, taken when the next frame starts. */
struct Capture {
  // There is one list per plane: 0 is luma, 1 and 2 are chroma, 3 is alpha. Each list holds one
  // padded plane copy per captured frame.
  std::vector<std::vector<uint8_t>> frames[4];
};
// The status callback gets no context pointer, so Compress points this at its Result while it runs
// and clears it afterwards.
Capture *capture = nullptr;

void TakeReference(ZuvoMakeState *s) {
  for (int k = 0; k < 4; k++) {
    // Chroma planes use the padded chroma size, the others the padded full size.
    uint32_t w = (k == 1 || k == 2) ? s->padded_chroma_width : s->padded_width;
    uint32_t h = (k == 1 || k == 2) ? s->padded_chroma_height : s->padded_height;
    const uint8_t *ref = s->frame.references[k][s->frame.current_reference];
    capture->frames[k].emplace_back(ref, ref + size_t(w) * h);
  }
}

int Status(uint32_t type, ZuvoMakeState *who, const char *text) {
  if (type == ZUVO_STATUS_ERROR) ADD_FAILURE() << text;
  // The first "Compressing" status of a frame after frame 0 captures the previous frame's
  // reference, so entry k belongs to frame k. The last frame is never captured.
  if (capture && who && std::string(text) == "Compressing" && ZuvoMakeHead(who)->current_frame > 0)
    TakeReference(who);
  return 0;
}

struct Clip {
  const char *name;
  Kind kind;
  uint32_t w, h, frames, mode, window, key_interval;
};

struct Result {
  std::vector<uint8_t> file;
  Capture refs;
  uint64_t targets = 0;
};

Result Compress(const Clip &c, uint32_t workers, const std::string &out) {
  Result r;
  capture = &r.refs;
  ZuvoMakeSetMaxCPUs(workers);
  ZuvoMakeState *s = ZuvoMake(out.c_str(), int32_t(c.w * 4), c.w, c.h, c.frames, c.key_interval, c.mode, 10, 1, 0,
                              nullptr, int32_t(c.window), Status);
  EXPECT_NE(s, nullptr);
  if (!s) return r;
  // The target is half a byte per pixel with a floor of 64; the 64 x 48 clip gets 1536 bytes per
  // frame.
  uint32_t target = std::max<uint32_t>(64, c.w * c.h / 2);
  for (uint32_t i = 0; i < c.frames; i++) {
    std::vector<uint32_t> px = ClipFrame(c.kind, c.w, c.h, i);
    ZuvoMakePutVideo(s, target, target * 4, 0, px.data());
    r.targets += target;
  }
  EXPECT_EQ(ZuvoMakeHead(s)->error_flag, 0u);
  ZuvoMakeClose(s, 0);
  capture = nullptr;
  r.file = ReadAll(out);
  return r;
}

class ZuvoMakeClips : public ::testing::TestWithParam<Clip> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zuvomake_clipsXXXXXX";
    // mkdtemp replaces the X's in tmpl in place, and the string keeps a copy of the resulting
    // name.
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir;
};

TEST_P(ZuvoMakeClips, DecodesToTheReferenceAndIgnoresTheWorkerCount) {
  const Clip &c = GetParam();
  Result one = Compress(c, 1, dir + "/one.zuv");
  ASSERT_FALSE(one.file.empty());
  // Output must be byte-identical whatever the worker count.
  EXPECT_EQ(Compress(c, 2, dir + "/two.zuv").file, one.file);
  EXPECT_EQ(Compress(c, 8, dir + "/eight.zuv").file, one.file);

  const std::vector<uint8_t> &f = one.file;
  ZuvoFileHeader h;
  ZuvoHeaderLoad(&h, f.data());
  ASSERT_EQ(h.frames_written, c.frames);
  // The padded sizes are rounded up to multiples of 8: a 7 x 5 clip gives 8 x 8.
  const uint32_t pw = (c.w + 7) & ~7u, ph = (c.h + 7) & ~7u;
  const uint32_t cw = ZuvoChromaCoded(c.w), chh = ZuvoChromaCoded(c.h);
  const uint32_t P = 2 * cw, Hl = 2 * chh;
  const size_t luma = size_t(P) * Hl, chroma = size_t(P / 2) * (Hl / 2);
  // There are two plane sets: each frame decodes into sets[back] while sets[back ^ 1] still holds
  // the frame before.
  std::vector<uint8_t> sets[2] = {std::vector<uint8_t>(luma + 2 * chroma, 0x80),
                                  std::vector<uint8_t>(luma + 2 * chroma, 0x80)};
  std::vector<uint8_t> alphas[2] = {std::vector<uint8_t>(luma), std::vector<uint8_t>(luma)};
  std::vector<uint8_t> map(size_t(P / 16) * (Hl / 16));
  uint32_t sizes[ZUVO_BUNDLE_COUNT];
  ZuvoBundleSizes(P, sizes);
  std::vector<std::vector<uint8_t>> bufs(ZUVO_BUNDLE_COUNT);
  ZuvoPlaneWork work;
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    bufs[k].resize(sizes[k]);
    work.buffer[k] = bufs[k].data();
    work.size[k] = sizes[k];
  }
  uint64_t index_at = ZuvoIndexOffset(0);
  bool has_alpha = h.flags & ZUVO_HDR_ALPHA, grey = h.flags & ZUVO_HDR_GREY;
  // The record of frame k lies between index entries k and k + 1. The last frame has no captured
  // reference, so the loop stops one frame short.
  for (uint32_t k = 0; k + 1 < c.frames; k++) {
    uint32_t a = ZUVO_INDEX_OFFSET(ZuvoLoad32(&f[index_at + 4 * k]));
    uint32_t b = ZUVO_INDEX_OFFSET(ZuvoLoad32(&f[index_at + 4 * k + 4]));
    uint32_t back = k & 1;
    std::vector<uint8_t> record(f.begin() + a, f.begin() + b);
    // The record is padded by ZUVO_FRAME_PAD bytes past its coded end before decoding.
    record.resize(record.size() + ZUVO_FRAME_PAD);
    ZuvoFramePlanes fp{sets[back].data(), sets[back ^ 1].data(), alphas[back].data(), alphas[back ^ 1].data(),
                       map.data(), P, Hl, c.w, c.h, &work, has_alpha ? ZUVO_PLANE_OPEN_ALPHA : 0u, h.flags};
    uint32_t unchanged;
    ASSERT_EQ(ZuvoDecodePlanes(record.data(), b - a, &fp, &unchanged), ZUVO_PLANE_OK) << c.name << " frame " << k;
    struct Plane {
      int kind;
      const uint8_t *data;
      uint32_t pitch, w, h;
    } planes[4] = {{0, sets[back].data(), P, pw, ph},
                   {1, sets[back].data() + luma, P / 2, cw, chh},
                   {2, sets[back].data() + luma + chroma, P / 2, cw, chh},
                   {3, alphas[back].data(), P, pw, ph}};
    for (const Plane &pl : planes) {
      // Grey files carry no chroma to compare, and files without the alpha flag carry no alpha
      // plane.
      if ((pl.kind == 1 || pl.kind == 2) && grey) continue;
      if (pl.kind == 3 && !has_alpha) continue;
      const std::vector<uint8_t> &ref = one.refs.frames[pl.kind][k];
      // Decoded rows use the buffer pitch, while captured rows are packed at the plane's compared
      // width. Only the first w bytes of each row are checked.
      for (uint32_t y = 0; y < pl.h; y++)
        ASSERT_EQ(0, memcmp(pl.data + size_t(y) * pl.pitch, ref.data() + size_t(y) * pl.w, pl.w))
            << c.name << " frame " << k << " plane " << pl.kind << " row " << y;
    }
  }
  // The size over the summed targets is only recorded, never asserted.
  double ratio = double(f.size()) / double(one.targets);
  RecordProperty("bytes_over_targets", std::to_string(ratio));
  printf("%s: %zu bytes for %llu targeted (%.2f)\n", c.name, f.size(), (unsigned long long)one.targets, ratio);
}

// Each instance is named by its clip name.
INSTANTIATE_TEST_SUITE_P(
    Clips, ZuvoMakeClips,
    ::testing::Values(Clip{"shapes_alpha", kShapes, 64, 48, 11, 1000, 3, 0},
                      Clip{"noise_grey", kNoise, 17, 9, 7, 100, 2, 0},
                      Clip{"fade", kFade, 40, 24, 9, 0, 64, 4},
                      Clip{"cut", kCut, 32, 32, 8, 0, 3, 0},
                      Clip{"one_pixel", kNoise, 1, 1, 5, 1000, 2, 0},
                      Clip{"seven_by_five", kShapes, 7, 5, 6, 0, 4, 0}),
    [](const ::testing::TestParamInfo<Clip> &info) { return std::string(info.param.name); });

}  // namespace
