// The motion search walk over one block's offsets, shared by the portable and the SSE2 forms of
// the sum table (internal, C++ only).
#ifndef ZUVO_COMPRESSOR_MOTION_H
#define ZUVO_COMPRESSOR_MOTION_H

#include <stddef.h>
#include <stdint.h>

// The SSE2 form of block_sad_plane (x86 builds).
uint32_t ZuvoBlockSadPlaneSse2(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit);

// As ZuvoSadDsp::motion_search, with Sad as its block_sad_plane: each sum stops once it
// exceeds the best so far, which then cannot be taken anyway.
template <uint32_t (*Sad)(const uint8_t *, const uint8_t *, uint32_t, uint32_t)>
void ZuvoMotionSearchWith(const uint8_t *src, const uint8_t *block, uint32_t pitch, int x, int dxmin, int dxmax,
                          int dymin, int dymax, int *best_x, int *best_y) {
  uint32_t best = 0x7FFFFFF;
  int bx = 0, by = 0;
  auto order = [](int k, int lo, int hi) { return k <= hi ? k : lo + (k - hi - 1); };
  const int ny = dymax - dymin + 1, nx = dxmax - dxmin + 1;
  for (int iy = 0; iy < ny; iy++) {
    const int dy = order(iy, dymin, dymax);
    const uint8_t *row = block + (ptrdiff_t)dy * (ptrdiff_t)pitch;
    for (int ix = 0; ix < nx; ix++) {
      const int dx = order(ix, dxmin, dxmax);
      const uint32_t s = Sad(src, row + dx, pitch, best);
      if (s < best) {
        best = s;
        bx = dx;
        by = dy;
        if (s == 0 && ((x + dx) & 3) == 0) goto done;
      }
    }
  }
done:
  *best_x = bx;
  *best_y = by;
}

#endif
