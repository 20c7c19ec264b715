// Colour conversion: tables, pixel types, the blit driver and the RGB blitter families.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "decoder/zuvo_cpu.h"
#include "display/display_backend.h"
#include "platform/clock/clock.h"
#include "tests/display/convert_fixture.h"

namespace {

// The SIMD path is requested by passing no flag, so a kSimd conversion falls back to the portable
// arithmetic on processors without SSE2; kPortable forces the portable path.
constexpr uint32_t kSimd = 0, kPortable = ZUVO_CONV_NO_MMX;
// Index 0 is the portable path and index 1 the SIMD one; PortableAndSimdConversionsRunAtOnce
// relies on this order when it picks a thread's expected output.
const uint32_t kPaths[2] = {kPortable, kSimd};
// Conversions without kPortable run the SIMD arithmetic when the build and processor have it.
const bool kSimdRuns = (ZuvoCpuFlags() & ZUVO_CPU_SSE2) != 0;

// Moves a mode number (0 to 6 in these tests) into the mode bits of the conversion flags.
uint32_t mode_flag(uint32_t mode) { return mode << ZUVO_CONV_MODE_SHIFT; }

// The FOURCC decides first: YUY2 with 32 bits and a red mask is still type 13. Among masked types,
// the alpha mask tells 4444 (7) from the same colour masks without alpha (-1), and 1555 (8) from
// 555 (9).
TEST(PixelTypeOf, MasksAndCodes) {
  struct Case {
    ZuvoPixelFormat f;
    int type;
  } cases[] = {
      {{ZUVO_FOURCC('U', 'Y', 'V', 'Y'), 16, 0, 0, 0, 0}, 14},
      {{ZUVO_FOURCC('Y', 'V', '1', '2'), 0, 0, 0, 0, 0}, 15},
      {{ZUVO_FOURCC('Y', 'U', 'Y', '2'), 32, 0xFF0000, 0, 0, 0}, 13},
      {{0, 8, 0, 0, 0, 0}, 0},
      {{0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 1},
      {{0, 24, 0xFF, 0xFF00, 0xFF0000, 0}, 2},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 3},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, 4},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 5},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, 6},
      {{0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}, 7},
      {{0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, 8},
      {{0, 16, 0x7C00, 0x03E0, 0x001F, 0}, 9},
      {{0, 16, 0xF800, 0x07E0, 0x001F, 0}, 10},
      {{0, 16, 0xFC00, 0x03E0, 0x001F, 0}, 11},
      {{0, 16, 0xFC00, 0x03F0, 0x000F, 0}, 12},
      {{0, 16, 0x0F00, 0x00F0, 0x000F, 0}, -1},
      {{0, 15, 0x1234, 0, 0, 0}, -1},
  };
  // The depth and hex red mask are streamed so a failure names its case.
  for (const Case &c : cases) EXPECT_EQ(ZuvoPixelTypeOf(&c.f), c.type) << c.f.bits_per_pixel << " " << std::hex << c.f.red_mask;
  EXPECT_EQ(ZuvoPixelTypeOf(nullptr), -1);
}

// The 32-bit tables are built first, so LumaIndex and the chroma tables are the x86 arithmetic
// that model::luma_x86 reproduces.
TEST(Tables, ClampCoversEverySum) {
  YUV_init(3);
  const YUVTables &t = yuv_tables;
  for (int y : {0, 255})
    for (int c = 0; c < 256; ++c) {
      // Luma 0 and 255 with every chroma value reach the lowest and highest sums, so Clamp must
      // span both ends and saturate to 0 and 255 there.
      const int li = t.LumaIndex[y];
      EXPECT_EQ(t.Clamp[li + t.BlueFromU[c]], model::clamp255(model::luma_x86(y) + t.BlueFromU[c]));
      EXPECT_EQ(t.Clamp[li + t.RedFromV[c]], model::clamp255(model::luma_x86(y) + t.RedFromV[c]));
    }
  // Alternating 16-bit and 32-bit types leaves both converting correctly.
  YUV_init(10);
  YUV_init(3);
  // After YUV_init(10) then YUV_init(3), Grey16 is expected to still hold type 10's all-ones
  // white, and Grey32 to hold 24-bit white.
  EXPECT_EQ(t.Grey16[235], 0xFFFFu);
  EXPECT_EQ(t.Grey32[235], 0xFFFFFFu);
  // For type 9 (555), white is 15 bits of ones and Y 16 is black; Field16Blue indexed far below
  // and far above YUV_CLAMP_OFFSET saturates to 0 and to the 5-bit maximum 0x1F.
  YUV_init(9);
  EXPECT_EQ(t.Grey16[235], 0x7FFFu);
  EXPECT_EQ(t.Grey16[16], 0u);
  EXPECT_EQ(t.Field16Blue[YUV_CLAMP_OFFSET - 258], 0u);
  EXPECT_EQ(t.Field16Blue[YUV_CLAMP_OFFSET + 512], 0x1Fu);
}

// Converts planes (w x h at source 0,0) into a tight destination of the family.
std::vector<uint8_t> convert(const FamilyCase &f, Planes &p, uint32_t w, uint32_t h, uint32_t flags,
                             bool with_alpha = true) {
  // The tables are shared global state, so they are rebuilt for this family's type before every
  // conversion.
  YUV_init(uint32_t(f.m.type));
  const uint32_t pitch = w * uint32_t(f.m.bpp) * 2;  // room for double width
  // Twice the rows plus 64 spare bytes fit the double-height modes, and the 0xA5 fill marks bytes
  // the conversion never touched.
  std::vector<uint8_t> out(size_t(pitch) * h * 2 + 64, 0xA5);
  f.whole(out.data(), 0, 0, pitch, p.buf.data(), 0, 0, w, h, p.pitch, p.height,
          with_alpha ? p.alpha.data() : nullptr, flags);
  return out;
}

// Every (u, v) pair with luma values spread over 0..255, every family, both paths, colour
// and grey: each pixel is the model's.
TEST(Families, MatchTheModelOverAGrid) {
  NoTimestampCounter pin;
  // 64 columns: 32 chroma blocks per row pair, 65536 blocks in all, one per (u, v).
  Planes p(64, 4096);
  // The block number's low byte becomes U and its high byte V, so every (u, v) pair occurs in
  // exactly one block.
  uint32_t block = 0;
  for (uint32_t by = 0; by < 2048; ++by)
    for (uint32_t bx = 0; bx < 32; ++bx, ++block) {
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t x = bx * 2 + (k & 1), y = by * 2 + (k >> 1);
        // Block 0 gives lumas 0..3 and block 1 gives 4..7; adding the row pair number shifts each
        // row pair so lumas do not repeat the same phase against chroma.
        p.Y(x, y) = uint8_t((block * 4 + k + by) & 255);
        // Alpha falls by 7 per pixel and wraps modulo 256 through the uint8_t cast.
        p.A(x, y) = uint8_t(255 - ((block * 4 + k) * 7));
      }
      // Chroma is written at the block's top-left position, which is how the block's shared sample
      // is addressed.
      p.U(bx * 2, by * 2) = uint8_t(block & 255);
      p.V(bx * 2, by * 2) = uint8_t(block >> 8);
    }
  for (const FamilyCase &f : rgb_families())
    for (uint32_t path : kPaths)
      for (uint32_t extra : {0u, uint32_t(ZUVO_CONV_GREY), uint32_t(ZUVO_CONV_CHROMA_SWAP)}) {
        const std::vector<uint8_t> out = convert(f, p, 64, 4096, path | extra);
        // Matches the pitch convert() uses: double width for 64 columns.
        const uint32_t pitch = 64 * uint32_t(f.m.bpp) * 2;
        const bool swap = extra == ZUVO_CONV_CHROMA_SWAP;
        int bad = 0;
        for (uint32_t y = 0; y < 4096 && bad < 5; ++y)
          for (uint32_t x = 0; x < 64 && bad < 5; ++x) {
            // The SIMD arithmetic is expected only when the SIMD path is asked for and SSE2 is
            // present; otherwise the portable result is expected on both paths.
            uint8_t want[4];
            model::pixel(f.m, p.Y(x, y), p.U(x, y), p.V(x, y), p.A(x, y), extra == ZUVO_CONV_GREY,
                         path == kSimd && kSimdRuns, want);
            // On 24- and 32-bit families the chroma-swap flag is expected to exchange the first
            // and third bytes, that is red and blue.
            if (swap && f.m.bpp != 2) std::swap(want[0], want[2]);
            if (swap && f.m.bpp == 2) continue;  // the swap of packed words is covered elsewhere
            if (std::memcmp(want, &out[size_t(y) * pitch + x * f.m.bpp], f.m.bpp) != 0) {
              // At most five mismatches are reported per family, path and flag, after which both
              // loops stop.
              ++bad;
              ADD_FAILURE() << f.m.name << (path == kSimd ? " simd" : " portable") << " flags " << std::hex << extra
                            << std::dec << " y=" << int(p.Y(x, y)) << " u=" << int(p.U(x, y)) << " v=" << int(p.V(x, y));
            }
          }
      }
}

// Green is always the middle byte; families with rgb set store red first, the others store blue
// first.
uint8_t channel(const std::vector<uint8_t> &px, const model::Family &f, char which) {
  const int r = f.rgb ? 0 : 2, b = f.rgb ? 2 : 0;
  return px[which == 'r' ? r : which == 'g' ? 1 : b];
}

// Published 100% colour bars (studio range) come out as their primaries within 2 levels.
TEST(Families, ColourBarsAndGreyAnchors) {
  NoTimestampCounter pin;
  // Each bar is a studio-range Y, U, V triple with the 8-bit R, G, B it should come out as.
  struct Bar {
    uint8_t y, u, v, r, g, b;
  } bars[] = {{235, 128, 128, 255, 255, 255}, {210, 16, 146, 255, 255, 0}, {170, 166, 16, 0, 255, 255},
              {145, 54, 34, 0, 255, 0},       {106, 202, 222, 255, 0, 255}, {81, 90, 240, 255, 0, 0},
              {41, 240, 110, 0, 0, 255},      {16, 128, 128, 0, 0, 0}};
  for (const FamilyCase &f : rgb_families()) {
    // 16-bit families are skipped because their fields keep only the top bits of each channel.
    if (f.m.bpp == 2) continue;
    for (uint32_t path : kPaths)
      for (const Bar &bar : bars) {
        // With pitch 16 and height 16 the luma plane is the first 256 bytes; everything after it
        // is zeroed, then the chroma of every pixel is set to the bar.
        Planes p(16, 16);
        std::fill(p.buf.begin(), p.buf.begin() + 256, bar.y);
        std::fill(p.buf.begin() + 256, p.buf.end(), 0);
        for (uint32_t y = 0; y < 16; ++y)
          for (uint32_t x = 0; x < 16; ++x) {
            p.U(x, y) = bar.u;
            p.V(x, y) = bar.v;
          }
        const std::vector<uint8_t> out = convert(f, p, 16, 16, path);
        // The picture is uniform, so pixel 5 of row 0 stands for all of it.
        const std::vector<uint8_t> px(out.begin() + 5 * f.m.bpp, out.begin() + 6 * f.m.bpp);
        EXPECT_NEAR(channel(px, f.m, 'r'), bar.r, 2) << f.m.name << " bar y=" << int(bar.y);
        EXPECT_NEAR(channel(px, f.m, 'g'), bar.g, 2) << f.m.name << " bar y=" << int(bar.y);
        EXPECT_NEAR(channel(px, f.m, 'b'), bar.b, 2) << f.m.name << " bar y=" << int(bar.y);
      }
  }
  // The grey ramp: 16 and below black, 17 one level, 235 and above white.
  for (const FamilyCase &f : rgb_families()) {
    Planes p(16, 16);
    // Columns cycle through these four lumas, so words 0..3 read one of each.
    const uint8_t ys[4] = {16, 17, 235, 250};
    for (uint32_t x = 0; x < 16; ++x)
      for (uint32_t y = 0; y < 16; ++y) p.Y(x, y) = ys[x % 4];
    const std::vector<uint8_t> out = convert(f, p, 16, 16, kPortable | ZUVO_CONV_GREY, false);
    // A 16-bit pixel is read as a little-endian word; wider pixels need only their first byte,
    // since grey makes all channels equal.
    auto word = [&](int x) { return f.m.bpp == 2 ? uint32_t(out[x * 2] | out[x * 2 + 1] << 8) : uint32_t(out[x * f.m.bpp]); };
    // White is every bit of the colour fields: 0x7FFF for the 555 layouts 8 and 9, 0x0FFF for 4444
    // with no alpha plane, 0xFFFF for the other 16-bit types, 255 per byte otherwise.
    const uint32_t white = f.m.bpp != 2 ? 255u : f.m.type == 9 || f.m.type == 8 ? 0x7FFFu : f.m.type == 7 ? 0x0FFFu : 0xFFFFu;
    EXPECT_EQ(word(0), 0u) << f.m.name;
    EXPECT_EQ(word(2), white) << f.m.name;
    EXPECT_EQ(word(3), white) << f.m.name;
    // ramp(17) is 38329 / 32768 = 1, which survives only in an 8-bit channel; a 16-bit field drops
    // it to 0.
    if (f.m.bpp != 2) {
      EXPECT_EQ(word(1), 1u) << f.m.name;
    }
  }
}

// In the studio range the two paths differ by at most the rounding of the luma scale.
TEST(Families, PathsAgreeInTheStudioRange) {
  NoTimestampCounter pin;
  Planes p(96, 64);
  std::mt19937 rng(7);
  // Values 16..235 keep luma and chroma inside the studio range, away from the clamps where the
  // two arithmetics part.
  for (auto &b : p.buf) b = uint8_t(16 + rng() % 220);
  for (const FamilyCase &f : rgb_families()) {
    if (f.m.bpp == 2) continue;
    for (uint32_t mode : {0u, 3u}) {
      // Odd sizes (93 by 61) leave unpaired columns and a last odd row for the leads and tails to
      // handle.
      const std::vector<uint8_t> a = convert(f, p, 93, 61, kPortable | mode_flag(mode));
      const std::vector<uint8_t> b = convert(f, p, 93, 61, kSimd | mode_flag(mode));
      for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1) << f.m.name << " byte " << i;
    }
  }
}

// What a rectangle must write: destination pixel -> (source x, luma row, chroma row).
struct Source {
  // x is the source column, y the luma row, and crow the chroma row number, half the luma row.
  uint32_t x, y, crow;
};
// Modes 3, 4 and 5 double the width; 1 and 4 double the height by writing both rows; 2 and 5 space
// the rows and leave every second one untouched; mode 6 converts only even rows. Example for mode
// 6 with sy=3, h=9: first 1, four rows from luma 2, 4, 6, 8 into destination rows dy, dy+2, dy+4,
// dy+6, with chroma values 0, 2, 2, 4.
std::map<std::pair<uint32_t, uint32_t>, Source> footprint(uint32_t mode, uint32_t dx, uint32_t dy, uint32_t sx,
                                                           uint32_t sy, uint32_t w, uint32_t h) {
  std::map<std::pair<uint32_t, uint32_t>, Source> m;
  const bool wide = mode == 3 || mode == 4 || mode == 5;
  const bool tall = mode == 1 || mode == 4, gaps = mode == 2 || mode == 5;
  if (mode == 6) {
    const uint32_t first = sy >> 1, rows = h >> 1;
    for (uint32_t t = 0; t < rows; ++t)
      for (uint32_t i = 0; i < w; ++i) m[{dx + i, dy + 2 * t}] = {sx + i, 2 * (first + t), 2 * ((first + t) / 2)};
    return m;
  }
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      const Source s{sx + i, sy + j, (sy + j) / 2};
      // cx is how many destination pixels each source pixel fills across, cy the step between
      // destination rows.
      const uint32_t cx = wide ? 2 : 1, cy = (tall || gaps) ? 2 : 1;
      for (uint32_t a = 0; a < cx; ++a) {
        m[{dx + cx * i + a, dy + cy * j}] = s;
        if (tall) m[{dx + cx * i + a, dy + cy * j + 1}] = s;
      }
    }
  return m;
}

// Checks every written pixel against the model (either arithmetic on the SIMD path, whose
// leads and tails are portable) and every other byte of the buffer against the fill.
void check_rect(const FamilyCase &f, Planes &p, Dest &d, uint32_t mode, uint32_t dx, uint32_t dy, uint32_t sx,
                uint32_t sy, uint32_t w, uint32_t h, uint32_t flags, const std::string &what) {
  const auto fp = footprint(mode, dx, dy, sx, sy, w, h);
  const uint32_t bpp = uint32_t(f.m.bpp);
  // One flag per byte of the whole buffer, guards included, marks what the footprint may write.
  std::vector<bool> covered(d.mem.size());
  int bad = 0;
  const bool grey = flags & ZUVO_CONV_GREY;
  for (const auto &[pos, s] : fp) {
    uint8_t *px = d.at(pos.first, pos.second, bpp);
    const size_t at = size_t(px - d.mem.data());
    for (uint32_t k = 0; k < bpp; ++k) covered[at + k] = true;
    uint8_t a[4], b[4];
    // Chroma is looked up through an even luma row, twice the chroma row, so the lookup lands on
    // the row pair's shared sample.
    const int y = p.Y(s.x, s.y), u = p.U(s.x, s.crow * 2), v = p.V(s.x, s.crow * 2), al = p.A(s.x, s.y);
    model::pixel(f.m, y, u, v, al, grey, false, a);
    model::pixel(f.m, y, u, v, al, grey, true, b);
    const bool ok = std::memcmp(px, a, bpp) == 0 || (!(flags & kPortable) && std::memcmp(px, b, bpp) == 0);
    // At most three bad pixels are reported per call.
    if (!ok && bad++ < 3) ADD_FAILURE() << what << " pixel " << pos.first << "," << pos.second;
  }
  // Every byte outside the footprint, guards included, must still hold the fill.
  for (size_t i = 0; i < d.mem.size(); ++i)
    if (!covered[i] && d.mem[i] != Dest::kFill) {
      // The position is reported relative to the destination base, so a negative value lies before
      // it.
      ADD_FAILURE() << what << " wrote outside at byte " << (long(i) - long(Dest::kGuard) - long(d.offset));
      break;
    }
}

TEST(Driver, RectanglesStayInsideTheirFootprint) {
  NoTimestampCounter pin;
  Planes p(64, 48);
  p.randomise(3);
  struct R {
    uint32_t dx, dy, sx, sy, w, h;
  } rects[] = {{0, 0, 0, 0, 64, 48}, {1, 1, 1, 1, 33, 17}, {3, 2, 5, 3, 1, 9}, {0, 0, 7, 0, 1, 1},
               {2, 5, 0, 1, 2, 2},   {5, 0, 3, 2, 27, 1},  {6, 3, 9, 7, 19, 22}, {1, 0, 2, 0, 61, 46}};
  for (const FamilyCase &f : rgb_families())
    for (uint32_t path : kPaths)
      for (uint32_t mode = 0; mode <= 6; ++mode)
        for (const R &r : rects)
          for (uint32_t offset = 0; offset < (f.m.bpp == 3 ? 4u : 1u); ++offset)
            for (uint32_t grey : {0u, uint32_t(ZUVO_CONV_GREY)}) {
              // Grey is tried only with the even modes.
              if (grey && (mode % 2)) continue;
              YUV_init(uint32_t(f.m.type));
              // 160 pixels by 110 rows hold the widest and tallest doubled rectangle; for 24-bit
              // families offsets 0..3 move the base off every alignment.
              Dest d(160 * uint32_t(f.m.bpp), 110, offset);
              const uint32_t flags = path | grey | mode_flag(mode);
              f.whole(d.base(), r.dx, r.dy, d.pitch, p.buf.data(), r.sx, r.sy, r.w, r.h, p.pitch, p.height,
                      p.alpha.data(), flags);
              check_rect(f, p, d, mode, r.dx, r.dy, r.sx, r.sy, r.w, r.h, flags,
                         std::string(f.m.name) + " mode " + std::to_string(mode) + " rect " + std::to_string(r.sx) +
                             "," + std::to_string(r.sy) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) +
                             " offset " + std::to_string(offset) + (path ? " portable" : " simd") + (grey ? " grey" : ""));
            }
}

// Doubling modes give the mode-0 picture doubled, byte for byte, on both paths.
TEST(Driver, DoubledModesEqualTheDoubledPicture) {
  NoTimestampCounter pin;
  Planes p(64, 48);
  p.randomise(11);
  for (const FamilyCase &f : rgb_families())
    for (uint32_t path : kPaths)
      for (uint32_t grey : {0u, uint32_t(ZUVO_CONV_GREY)}) {
        YUV_init(uint32_t(f.m.type));
        // Odd width and height (45 by 31) make every doubled mode run its lead and tail code.
        const uint32_t bpp = uint32_t(f.m.bpp), w = 45, h = 31, pitch = 2 * 64 * bpp;
        std::vector<uint8_t> plain(size_t(pitch) * 100), twice(size_t(pitch) * 100);
        f.whole(plain.data(), 4, 0, pitch, p.buf.data(), 3, 1, w, h, p.pitch, p.height, p.alpha.data(), path | grey);
        for (uint32_t mode : {1u, 3u, 4u}) {
          std::fill(twice.begin(), twice.end(), 0);
          // The doubled picture starts at x 8, twice the plain picture's 4; the comparison below
          // reads each at its own origin.
          f.whole(twice.data(), 8, 0, pitch, p.buf.data(), 3, 1, w, h, p.pitch, p.height, p.alpha.data(),
                  path | grey | mode_flag(mode));
          // Mode 1 doubles only rows, mode 3 only columns, mode 4 both.
          const uint32_t cx = mode == 1 ? 1 : 2, cy = mode == 3 ? 1 : 2;
          for (uint32_t y = 0; y < h * cy; ++y)
            for (uint32_t x = 0; x < w * cx; ++x) {
              const uint8_t *got = &twice[size_t(y) * pitch + (8 + x) * bpp];
              // Each doubled pixel must equal the plain pixel at its coordinates divided by the
              // doubling factors.
              const uint8_t *want = &plain[size_t(y / cy) * pitch + (4 + x / cx) * bpp];
              ASSERT_EQ(std::memcmp(got, want, bpp), 0)
                  << f.m.name << " mode " << mode << " at " << x << "," << y << (path ? " portable" : " simd");
            }
        }
      }
}

TEST(Driver, FlagEquivalences) {
  NoTimestampCounter pin;
  Planes p(64, 32);
  p.randomise(5);
  const auto fams = rgb_families();
  for (uint32_t path : kPaths) {
    // Chroma swap on BGR equals RGB without it, and turning it off restores every table.
    const std::vector<uint8_t> before = convert(fams[0], p, 61, 29, path);
    EXPECT_EQ(convert(fams[0], p, 61, 29, path | ZUVO_CONV_CHROMA_SWAP), convert(fams[1], p, 61, 29, path));
    EXPECT_EQ(convert(fams[4], p, 61, 29, path | ZUVO_CONV_CHROMA_SWAP), convert(fams[5], p, 61, 29, path));
    EXPECT_EQ(convert(fams[0], p, 61, 29, path), before);
    const YUVTables &t = yuv_tables;
    // Steps of 51 visit 0, 51, ..., 255, both ends of the range included.
    for (int i = 0; i < 256; i += 51) {  // every table back in place, pair tables included
      // Division truncates toward zero: i=0 gives -6693248 / 32768 = -204.
      EXPECT_EQ(t.RedFromV[i], (52291 * (i - 128)) / 32768);
      // Pair tables hold the 16-bit value in both halves of a word: i=0 gives -258, 0xFEFE, so
      // 0xFEFEFEFE.
      EXPECT_EQ(t.BlueFromU2[i], int32_t((uint32_t((66120 * (i - 128)) / 32768) & 0xFFFFu) * 0x10001u));
      EXPECT_EQ(t.GreenFromV2[i], int32_t((uint32_t((26656 * (128 - i)) / 32768) & 0xFFFFu) * 0x10001u));
    }
    // Grey reads no chroma.
    Planes q = p;
    // Chroma starts after pitch times height luma bytes; filling it with 0x33 must not change grey
    // output.
    std::fill(q.buf.begin() + q.pitch * q.height, q.buf.end(), 0x33);
    for (const FamilyCase &f : fams)
      EXPECT_EQ(convert(f, p, 61, 29, path | ZUVO_CONV_GREY), convert(f, q, 61, 29, path | ZUVO_CONV_GREY)) << f.m.name;
    // Alpha shown as grey: the alpha plane is read as luma and the luma plane as alpha.
    Planes r = p;
    // Exchanges the luma plane and the alpha plane in the copy r.
    std::swap_ranges(r.buf.begin(), r.buf.begin() + r.pitch * r.height, r.alpha.begin());
    for (const FamilyCase &f : fams)
      EXPECT_EQ(convert(f, p, 61, 29, path | ZUVO_CONV_ALPHA_AS_GREY), convert(f, r, 61, 29, path)) << f.m.name;
  }
}

// The alpha families keep alpha in every mode: main loops, grey and double width included.
TEST(Driver, AlphaSurvivesEveryMode) {
  NoTimestampCounter pin;
  Planes p(64, 32);
  p.randomise(9);
  // Only the alpha byte, the fourth of each pixel, is checked.
  const FamilyCase f = rgb_families()[2];  // 32A
  for (uint32_t path : kPaths)
    for (uint32_t mode : {0u, 1u, 3u, 4u})
      for (uint32_t grey : {0u, uint32_t(ZUVO_CONV_GREY)}) {
        const std::vector<uint8_t> out = convert(f, p, 64, 32, path | grey | mode_flag(mode));
        // cx and cy are the column and row doubling of the mode; the pitch is convert()'s for 64
        // columns of 4 bytes.
        const uint32_t pitch = 64 * 4 * 2, cx = (mode == 3 || mode == 4) ? 2 : 1, cy = (mode == 1 || mode == 4) ? 2 : 1;
        for (uint32_t y = 0; y < 32 * cy; ++y)
          for (uint32_t x = 0; x < 64 * cx; ++x)
            ASSERT_EQ(out[size_t(y) * pitch + x * 4 + 3], p.A(x / cx, y / cy)) << "mode " << mode << " " << x << "," << y;
      }
}

TEST(Driver, ChangeMapEqualsWholeRectangle) {
  NoTimestampCounter pin;
  Planes p(96, 80);
  p.randomise(21);
  // 16-pixel blocks are assumed here, 88 = 5 x 16 + 8 and 72 = 4 x 16 + 8, so the last column and
  // row of blocks are partial.
  const uint32_t w = 88, h = 72;  // five blocks and 8 columns, four block rows and 8 rows
  // The maps are 6 cells across and 5 down, passed with a stride of 6.
  std::vector<uint8_t> full(6 * 5, 1), none(6 * 5, 0);
  for (const FamilyCase &f : rgb_families())
    for (uint32_t path : kPaths)
      for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
        YUV_init(uint32_t(f.m.type));
        const uint32_t bpp = uint32_t(f.m.bpp), pitch = 2 * 96 * bpp, flags = path | mode_flag(mode);
        std::vector<uint8_t> a(size_t(pitch) * 170, 0), b(a.size(), 0), c(a.size(), 0), e(a.size(), 0);
        f.whole(a.data(), 0, 0, pitch, p.buf.data(), 0, 0, w, h, p.pitch, p.height, p.alpha.data(), flags);
        // A map with every cell set must give exactly the whole-rectangle result.
        f.dirty(b.data(), 0, 0, pitch, full.data(), 6, p.buf.data(), 0, 0, w, h, p.pitch, p.height, p.alpha.data(), flags);
        ASSERT_EQ(a, b) << f.m.name << " mode " << mode << (path ? " portable" : " simd");
        // An empty map converts only the partial columns and rows.
        f.dirty(c.data(), 0, 0, pitch, none.data(), 6, p.buf.data(), 0, 0, w, h, p.pitch, p.height, p.alpha.data(), flags);
        // Here tall includes the row-gap modes 2 and 5, since they too place each source row two
        // destination rows apart.
        const bool wide = mode == 3 || mode == 4 || mode == 5, tall = mode == 1 || mode == 2 || mode == 4 || mode == 5;
        // The expected image is built from the partial 8-column strip at source x 80, placed at
        // destination x 80 or 160 when doubled wide.
        f.whole(e.data(), wide ? 160 : 80, 0, pitch, p.buf.data(), 80, 0, 8, h, p.pitch, p.height,
                p.alpha.data(), flags);
        const uint32_t rows = 64;  // four block rows (mode 6: two rows of 32 source rows)
        // The partial bottom rows, 64 onward across the first 80 columns, go to destination row
        // 64, or 128 when rows are doubled or spaced.
        f.whole(e.data(), 0, tall ? 2 * rows : rows, pitch, p.buf.data(), 0, rows, 80, h - rows,
                p.pitch, p.height, p.alpha.data(), flags);
        ASSERT_EQ(c, e) << f.m.name << " empty map, mode " << mode;
      }
}

// A clock whose time-stamp counter advances by a scripted step on each reading.
struct ScriptedTsc {
  // Increments added on each reading, cycled through in order; it must not be empty before the
  // first reading.
  std::vector<uint64_t> steps;
  size_t i = 0;
  uint64_t now = 1000;
  ZuvoClockOps ops;
  // Starts from the current clock operations and replaces only the counter; the lambda captures
  // nothing, so it reaches this object through ctx.
  ScriptedTsc() {
    ops = *zuvo_clock();
    ops.tsc = [](void *c) {
      auto *s = static_cast<ScriptedTsc *>(c);
      s->now += s->steps[s->i++ % s->steps.size()];
      return s->now;
    };
    ops.ctx = this;
  }
};

TEST(Driver, LeadChoiceFollowsTheTimings) {
  Planes p(64, 64);
  p.randomise(1);
  YUV_init(3);
  // The timed choice below needs the counter state YUV_init leaves, asserted to be 1.
  ASSERT_EQ(yuv_tsc_state, 1);
  const FamilyCase f = rgb_families()[0];
  for (bool parity_faster : {true, false}) {
    ScriptedTsc clock;
    // Readings come in pairs per row pair: alignment start/end, then parity start/end.
    clock.steps = parity_faster ? std::vector<uint64_t>{1, 500, 1, 100} : std::vector<uint64_t>{1, 100, 1, 500};
    zuvo_clock_set(&clock.ops);
    uint32_t &word = f.table->strategy[8 + 0];  // normal width, colour, portable
    // Clearing the word restarts the measurement for this strategy.
    word = 0;
    std::vector<uint8_t> out(64 * 4 * 64);
    // Conversions repeat until bit 0 shows a decision, at most 8 times; destination x 1 is odd.
    for (int k = 0; k < 8 && !(word & 1u); ++k)
      f.whole(out.data(), 1, 0, 64 * 4, p.buf.data(), 0, 0, 40, 62, p.pitch, p.height, nullptr, kPortable);
    zuvo_clock_set(nullptr);
    // Bit 0 means decided, bit 1 that parity was chosen: 3 when parity was faster, 1 otherwise.
    EXPECT_EQ(word & 3u, parity_faster ? 3u : 1u) << std::hex << word;
  }
}

TEST(Driver, DoubledLineChoiceFollowsTheTimingsAcrossSmallConversions) {
  Planes p(16, 16);
  p.randomise(2);
  YUV_init(3);
  const FamilyCase f = rgb_families()[0];
  for (bool copy_faster : {true, false}) {
    ScriptedTsc clock;
    // Each main-loop call is timed: convert-twice first, then copy, alternately.
    clock.steps = copy_faster ? std::vector<uint64_t>{1, 900, 1, 300} : std::vector<uint64_t>{1, 300, 1, 900};
    zuvo_clock_set(&clock.ops);
    uint32_t &word = f.table->strategy[0];  // double height, colour, portable
    word = 0;
    std::vector<uint8_t> out(16 * 4 * 2 * 32);
    // A tiny movie: 8 row pairs per conversion; the measurement carries on between them.
    for (int k = 0; k < 40 && !(word & 1u); ++k)
      f.whole(out.data(), 0, 0, 16 * 4, p.buf.data(), 0, 0, 16, 16, p.pitch, p.height, nullptr,
              kPortable | mode_flag(1));
    zuvo_clock_set(nullptr);
    EXPECT_EQ(word & 3u, copy_faster ? 3u : 1u) << std::hex << word;
  }
}

TEST(Driver, DoubledLinesWithoutTemporaryLines) {
  NoTimestampCounter pin;
  Planes p(64, 32);
  p.randomise(4);
  const FamilyCase f = rgb_families()[0];
  for (uint32_t path : kPaths)
    for (uint32_t mode : {1u, 4u}) {
      const std::vector<uint8_t> want = convert(f, p, 48, 30, path | mode_flag(mode));
      // With the temporary lines freed and further allocation refused, doubled modes must still
      // produce the same bytes.
      YUV_free_temp_lines();
      yuv_state.temp_refused = true;
      const std::vector<uint8_t> got = convert(f, p, 48, 30, path | mode_flag(mode));
      // Cleared again so later conversions may allocate temporary lines.
      yuv_state.temp_refused = false;
      EXPECT_EQ(got, want) << "mode " << mode;
    }
}

// A conversion with 0x40000 on one thread and one without on another, at the same time, in the
// plain and a doubled mode: each gives its own path's pixels.
TEST(Driver, PortableAndSimdConversionsRunAtOnce) {
  Planes p(64, 48);
  p.randomise(9);
  const FamilyCase f = rgb_families()[0];
  for (uint32_t mode : {0u, 4u}) {
    std::vector<uint8_t> want[2];
    for (int i = 0; i < 2; ++i) want[i] = convert(f, p, 61, 45, kPaths[i] | mode_flag(mode));
    // Without SSE2 both requests run the portable arithmetic and the outputs are equal.
    if (kSimdRuns) {
      EXPECT_NE(want[0], want[1]);  // the paths differ, so a mix-up shows
    }
    int wrong[2] = {0, 0};
    // Each thread converts 50 times into a fresh 0xA5 buffer; no YUV_init runs inside, so the
    // tables convert() left for this family are shared by both threads.
    auto run = [&](int i) {
      const uint32_t pitch = 61 * 4 * 2;
      for (int k = 0; k < 50; ++k) {
        std::vector<uint8_t> out(want[i].size(), 0xA5);
        f.whole(out.data(), 0, 0, pitch, p.buf.data(), 0, 0, 61, 45, p.pitch, p.height, p.alpha.data(),
                kPaths[i] | mode_flag(mode));
        // Mismatches are only counted here and checked after both threads have joined.
        if (out != want[i]) ++wrong[i];
      }
    };
    std::thread portable(run, 0), simd(run, 1);
    portable.join();
    simd.join();
    EXPECT_EQ(wrong[0], 0) << "portable, mode " << mode;
    EXPECT_EQ(wrong[1], 0) << "simd, mode " << mode;
  }
}

}  // namespace
