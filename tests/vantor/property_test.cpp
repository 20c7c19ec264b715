/* Seeded property test: random movies described to the test writer decode through the library
 * to exactly what the painter draws, in every destination layout. */
#include <gtest/gtest.h>

#include "tests/vantor/vant_random.h"
#include "tests/vantor/vant_test_util.h"
#include "vantor/vantor.h"

namespace {

using namespace vanttest;

// Each of 400 seeds builds a movie without sound, opens it with a random line-mode override (0
// meaning none) and plays it past its loop point, so that every drawn frame and palette is checked
// against the painter.
TEST(VantProperty, RandomMoviesDecodeToThePaintedPictures) {
  const uint32_t overrides[] = {0, VANT_OPEN_INTERLACED, VANT_OPEN_DOUBLED, VANT_OPEN_PLAIN_ROWS};
  const uint32_t pixels[] = {0, VANT_DEST_555, VANT_DEST_565};
  for (uint32_t seed = 1; seed <= 400; seed++) {
    std::mt19937 rng(seed);
    RandomOptions options;
    options.sound = false;
    Movie m = RandomMovie(rng, options);
    const Written w = WriteMovie(m);
    const uint32_t override_flags = overrides[rng() % 4];
    Vant *v = VantOpenMemory(w.file.data(), w.file.size(), override_flags, 0);
    ASSERT_NE(v, nullptr) << seed << ": " << VantLastError();
    /* the line mode the reader ends up with */
    uint32_t line = m.flags & 6;
    if (override_flags == VANT_OPEN_INTERLACED) line = 2;
    if (override_flags == VANT_OPEN_DOUBLED) line = 4;
    if (override_flags == VANT_OPEN_PLAIN_ROWS || line == 6) line = 0;
    ASSERT_EQ(v->header.flags & 6, line) << seed;

    Layout l;
    const uint32_t pixel_flags = pixels[rng() % 3];
    l.bytes_per_pixel = pixel_flags ? 2 : 1;
    l.rgb565 = pixel_flags == VANT_DEST_565;
    l.line_mode = line;
    l.bottom_up = rng() % 2;
    l.left = rng() % 5;
    l.top = rng() % 5;
    // Up to 6 spare pixels past the picture, plus 0 or 1 extra byte so that odd pitches also
    // occur; for example, left 2, width 8, 3 spare and 2 bytes per pixel give 26 + 1 = 27.
    l.pitch = (l.left + m.width + rng() % 7) * l.bytes_per_pixel + rng() % 2;
    // In line modes 2 and 4 each stored row spans two destination rows, and up to 3 spare rows
    // follow.
    l.rows = l.top + m.height * (line ? 2 : 1) + rng() % 4;
    /* noise everywhere: guard bands, the rows between interlaced rows and skipped blocks keep it */
    std::vector<uint8_t> out(size_t(l.pitch) * l.rows);
    for (auto &b : out) b = uint8_t(rng());
    // The copy starts with the same noise, so bytes the library must not touch compare equal.
    std::vector<uint8_t> expected = out;
    ASSERT_EQ(VantSetDestination(v, l.left, l.top, l.pitch, l.rows, out.data(),
                                 pixel_flags | (l.bottom_up ? VANT_DEST_BOTTOM_UP : 0)),
              1)
        << seed;

    Picture p;
    // When flag bit 0 is set, the generator adds one frame that does not count toward the loop.
    const uint32_t count = uint32_t(m.frames.size()) - (m.flags & 1);
    uint32_t k = 0;
    // Two extra steps make playback wrap at least once.
    for (uint32_t step = 0; step < m.frames.size() + 2; step++) {
      ASSERT_EQ(v->current_frame, k) << seed;
      // Each return to frame 0 starts the painter's palette again from zeros.
      if (k == 0) p.palette.fill(0);
      PaintFrame(m, m.frames[k], p);
      Render(p, l, expected, true);
      ASSERT_EQ(VantProcessFrame(v), VANT_FRAME_DRAWN) << seed << " step " << step;
      ASSERT_TRUE(std::equal(p.palette.begin(), p.palette.end(), v->palette)) << seed << " step " << step;
      ASSERT_TRUE(out == expected) << seed << " step " << step << " frame " << k << " " << m.width << "x"
                                   << m.height << " line " << line << " pixels " << l.bytes_per_pixel;
      VantAdvanceFrame(v);
      k++;
      // With flag bit 0 set, playback wraps to frame 1 after frame count, so frame 0 shows only
      // once; for example, 4 frames give count 3 and the order 0,1,2,3,1,2. Without it, playback
      // wraps to 0 at count.
      if (k > count || (k == count && !(m.flags & 1))) k = (m.flags & 1) ? 1 : 0;
    }
    VantClose(v);
  }
}

}  // namespace
