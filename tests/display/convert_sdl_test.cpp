// SDL's own pixel conversion as an independent peer for our packing: the 32-bit output
// repacked by SDL into every other RGB layout must equal our families' output, and SDL's
// planar-to-packed YUV repacking must equal our YUY2 and UYVY destinations.
#include <SDL.h>
#include <gtest/gtest.h>

#include "decoder/zuvo_mmx.h"
#include "tests/display/convert_fixture.h"

namespace {

constexpr uint32_t W = 64, H = 32;

std::vector<uint8_t> run(WholeEntry entry, uint32_t type, uint32_t bpp, Planes &p, uint32_t flags) {
  YUV_init(type);
  std::vector<uint8_t> out(size_t(W) * H * bpp);
  entry(out.data(), 0, 0, W * bpp, p.buf.data(), 0, 0, W, H, p.pitch, p.height, p.alpha.data(), flags);
  return out;
}

TEST(SdlPeer, RgbPackingsAgreeWithSdl) {
  // The SIMD path computes every channel once and only packs it per family, so the 32-bit
  // output carries exactly the channels that the narrower types keep the top bits of.
  if (!DetectMMX(0)) GTEST_SKIP() << "no SIMD path on this processor";
  NoTimestampCounter pin;
  Planes p(W, H);
  p.randomise(23);
  const std::vector<uint8_t> argb = run(YUV_blit_32abpp, 5, 4, p, 0);  // B, G, R, A = SDL ARGB8888
  struct Case {
    const char *name;
    Uint32 sdl;
    WholeEntry ours;
    uint32_t type, bpp;
  } cases[] = {
      {"ABGR8888", SDL_PIXELFORMAT_ABGR8888, YUV_blit_32rabpp, 6, 4},
      {"BGR24", SDL_PIXELFORMAT_BGR24, YUV_blit_24bpp, 1, 3},  // SDL BGR24 is B, G, R in memory
      {"RGB24", SDL_PIXELFORMAT_RGB24, YUV_blit_24rbpp, 2, 3},
      {"RGB565", SDL_PIXELFORMAT_RGB565, YUV_blit_16bpp, 10, 2},
      {"RGB555", SDL_PIXELFORMAT_RGB555, YUV_blit_16bpp, 9, 2},
      {"ARGB4444", SDL_PIXELFORMAT_ARGB4444, YUV_blit_16a4bpp, 7, 2},
      {"ARGB1555", SDL_PIXELFORMAT_ARGB1555, YUV_blit_16a1bpp, 8, 2},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> sdl(size_t(W) * H * c.bpp);
    ASSERT_EQ(SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_ARGB8888, argb.data(), W * 4, c.sdl, sdl.data(), W * c.bpp), 0)
        << SDL_GetError();
    EXPECT_EQ(run(c.ours, c.type, c.bpp, p, 0), sdl) << c.name;
  }
}

TEST(SdlPeer, PackedYuvAgreesWithSdl) {
  Planes p(W, H);  // pitch = width, plane height = height: the buffer is an SDL YV12 image
  p.randomise(29);
  for (uint32_t path : {uint32_t(ZUVO_CONV_NO_MMX), 0u}) {
    struct Case {
      Uint32 sdl;
      WholeEntry ours;
      uint32_t type;
    } cases[] = {{SDL_PIXELFORMAT_YUY2, YUV_blit_YUY2, 13}, {SDL_PIXELFORMAT_UYVY, YUV_blit_UYVY, 14}};
    for (const Case &c : cases) {
      std::vector<uint8_t> sdl(size_t(W) * H * 2);
      ASSERT_EQ(SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_YV12, p.buf.data(), W, c.sdl, sdl.data(), W * 2), 0)
          << SDL_GetError();
      EXPECT_EQ(run(c.ours, c.type, 2, p, path), sdl) << c.type;
    }
  }
  // YV12 with the chroma planes exchanged is SDL's IYUV.
  std::vector<uint8_t> ours(p.buf.size()), sdl(p.buf.size());
  YUV_blit_YV12(ours.data(), 0, 0, W, H, p.buf.data(), 0, 0, W, H, p.pitch, p.height, ZUVO_CONV_CHROMA_SWAP);
  ASSERT_EQ(SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_YV12, p.buf.data(), W, SDL_PIXELFORMAT_IYUV, sdl.data(), W), 0);
  EXPECT_EQ(ours, sdl);
}

}  // namespace
