// Packed (YUY2, UYVY) and planar (YV12) YUV destinations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/display/convert_fixture.h"

namespace {

// Portable first, then the SIMD path requested by passing no flag.
constexpr uint32_t kPaths[2] = {ZUVO_CONV_NO_MMX, 0};

// One packed destination: its whole-rectangle and change-map entries, and whether chroma leads
// each pair.
struct Packed {
  const char *name;
  bool uyvy;
  WholeEntry whole;
  DirtyEntry dirty;
};
const Packed kPacked[2] = {{"YUY2", false, YUV_blit_YUY2, YUV_blit_YUY2_dirty},
                           {"UYVY", true, YUV_blit_UYVY, YUV_blit_UYVY_dirty}};

// Two pixels share one 4-byte group: Y0 U Y1 V for YUY2, U Y0 V Y1 for UYVY.
void pair_bytes(bool uyvy, uint8_t y0, uint8_t y1, uint8_t u, uint8_t v, uint8_t *out) {
  if (uyvy) {
    out[0] = u, out[1] = y0, out[2] = v, out[3] = y1;
  } else {
    out[0] = y0, out[1] = u, out[2] = y1, out[3] = v;
  }
}

// The expected destination of a packed conversion: entry adjustment, then pairs.
std::vector<uint8_t> expected_packed(const Packed &f, Planes &p, const Dest &d0, uint32_t mode, uint32_t dx,
                                     uint32_t dy, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h, uint32_t flags) {
  // A copy of the destination, so the expected image keeps the same fill and guards.
  Dest d = d0;
  // An odd destination x moves on one pixel to an even one, and the source moves with it only if
  // it was odd too; dx=1, sx=0, w=20 gives dx 2, sx 0, w 19, then 18.
  if (dx & 1u) {
    dx += 1;
    if (sx & 1u) sx += 1;
    w -= 1;
  } else if (sx & 1u) {
    sx += 1;
    w -= 1;
  }
  // Only whole pairs are written.
  w &= ~1u;
  const bool grey = flags & ZUVO_CONV_GREY, swap = flags & ZUVO_CONV_CHROMA_SWAP;
  const bool wide = mode == 3 || mode == 4, tall = mode == 1 || mode == 4;
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t k = 0; k < w / 2; ++k) {
      const uint32_t x = sx + 2 * k, y = sy + j;
      uint8_t u = swap ? p.V(x, y) : p.U(x, y), v = swap ? p.U(x, y) : p.V(x, y);
      // Grey writes neutral chroma 0x80 in place of both samples.
      if (grey) u = v = 0x80;
      uint8_t bytes[8];
      // Doubled width repeats each luma within its own pair, so one source pair becomes two groups
      // of 8 bytes.
      if (wide) {
        pair_bytes(f.uyvy, p.Y(x, y), p.Y(x, y), u, v, bytes);
        pair_bytes(f.uyvy, p.Y(x + 1, y), p.Y(x + 1, y), u, v, bytes + 4);
      } else {
        pair_bytes(f.uyvy, p.Y(x, y), p.Y(x + 1, y), u, v, bytes);
      }
      const uint32_t n = wide ? 8 : 4, row = dy + (tall ? 2 * j : j);
      // Groups sit 2 pixels apart, or 4 in doubled width; with doubled height the same bytes go to
      // the next row too.
      std::memcpy(d.at(dx + k * (n / 2), row, 2), bytes, n);
      if (tall) std::memcpy(d.at(dx + k * (n / 2), row + 1, 2), bytes, n);
    }
  return d.mem;
}

TEST(Packed, RectanglesMatchTheirPairs) {
  NoTimestampCounter pin;
  Planes p(64, 48);
  p.randomise(13);
  struct R {
    uint32_t dx, dy, sx, sy, w, h;
  } rects[] = {{0, 0, 0, 0, 64, 48}, {1, 0, 0, 0, 20, 3}, {1, 1, 1, 1, 33, 17}, {2, 3, 5, 2, 2, 5},
               {3, 2, 4, 7, 27, 1},  {0, 1, 1, 0, 3, 4},  {6, 3, 8, 4, 51, 30}};
  for (const Packed &f : kPacked)
    for (uint32_t path : kPaths)
      for (uint32_t mode : {0u, 1u, 3u, 4u})
        for (uint32_t extra : {0u, uint32_t(ZUVO_CONV_GREY), uint32_t(ZUVO_CONV_CHROMA_SWAP)})
          for (const R &r : rects) {
            YUV_init(f.uyvy ? 14 : 13);
            Dest d(300, 110);
            const uint32_t flags = path | extra | (mode << ZUVO_CONV_MODE_SHIFT);
            const std::vector<uint8_t> want = expected_packed(f, p, d, mode, r.dx, r.dy, r.sx, r.sy, r.w, r.h, flags);
            f.whole(d.base(), r.dx, r.dy, d.pitch, p.buf.data(), r.sx, r.sy, r.w, r.h, p.pitch, p.height, nullptr,
                    flags);
            ASSERT_EQ(d.mem, want) << f.name << " mode " << mode << " rect " << r.dx << "," << r.sx << " " << r.w
                                   << (path ? " portable" : " simd") << " flags " << std::hex << extra;
          }
}

TEST(Packed, ChangeMapEqualsWholeRectangle) {
  NoTimestampCounter pin;
  Planes p(96, 64);
  p.randomise(17);
  // 88 by 56 needs 6 by 4 cells of 16, the last column and row partial.
  std::vector<uint8_t> full(6 * 4, 1);
  for (const Packed &f : kPacked)
    for (uint32_t path : kPaths)
      for (uint32_t mode : {0u, 1u, 3u, 4u}) {
        YUV_init(f.uyvy ? 14 : 13);
        const uint32_t flags = path | (mode << ZUVO_CONV_MODE_SHIFT), pitch = 400;
        std::vector<uint8_t> a(pitch * 130, 0), b(a.size(), 0);
        f.whole(a.data(), 0, 0, pitch, p.buf.data(), 0, 0, 88, 56, p.pitch, p.height, nullptr, flags);
        f.dirty(b.data(), 0, 0, pitch, full.data(), 6, p.buf.data(), 0, 0, 88, 56, p.pitch, p.height, nullptr, flags);
        ASSERT_EQ(a, b) << f.name << " mode " << mode;
      }
}

TEST(YV12, CopiesPlanesGreyAndSwap) {
  Planes p(32, 32);
  p.randomise(19);
  const uint32_t pitch = 48, dh = 40;
  for (uint32_t flags : {0u, uint32_t(ZUVO_CONV_GREY), uint32_t(ZUVO_CONV_CHROMA_SWAP)})
    for (uint32_t odd : {0u, 1u}) {
      // With odd 1 every position and the width and height are odd, which the conversion is
      // expected to round to even.
      const uint32_t dx = 4 + odd, dy = 2 + odd, sx = 2 + odd, sy = 4, w = 21, h = 17;
      std::vector<uint8_t> d(pitch * dh * 3 / 2 + 64, 0xA5), want = d;
      YUV_blit_YV12(d.data(), dx, dy, pitch, dh, p.buf.data(), sx, sy, w, h, p.pitch, p.height, flags);
      // Even positions and sizes: odd destination x moves both on, source kept even.
      const uint32_t ex = dx + odd, esx = odd ? sx + 1 : sx, ey = dy + odd, esy = sy, ew = (w - odd) & ~1u,
                     eh = (h - odd) & ~1u;
      for (uint32_t j = 0; j < eh; ++j)
        for (uint32_t i = 0; i < ew; ++i) want[(ey + j) * pitch + ex + i] = p.Y(esx + i, esy + j);
      // V follows the luma plane and U follows V, each pitch/2 wide and dh/2 tall.
      uint8_t *dv = want.data() + pitch * dh, *du = dv + (dh / 2) * (pitch / 2);
      for (uint32_t j = 0; j < eh / 2; ++j)
        for (uint32_t i = 0; i < ew / 2; ++i) {
          const uint32_t x = esx + 2 * i, y = esy + 2 * j;
          // Each chroma sample sits at half the luma coordinates of its 2 by 2 block.
          const size_t at = (ey / 2 + j) * (pitch / 2) + ex / 2 + i;
          const bool swap = flags & ZUVO_CONV_CHROMA_SWAP, grey = flags & ZUVO_CONV_GREY;
          dv[at] = grey ? 0x80 : swap ? p.U(x, y) : p.V(x, y);
          du[at] = grey ? 0x80 : swap ? p.V(x, y) : p.U(x, y);
        }
      ASSERT_EQ(d, want) << "flags " << std::hex << flags << " odd " << odd;
    }
  // A negative pitch is refused: nothing is written.
  std::vector<uint8_t> d(4096, 0xA5), before = d;
  // Read as signed, this pitch is -64.
  YUV_blit_YV12(d.data() + 2048, 0, 0, uint32_t(-64), 8, p.buf.data(), 0, 0, 16, 8, p.pitch, p.height, 0);
  EXPECT_EQ(d, before);
}

}  // namespace
