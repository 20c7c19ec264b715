// Test helper shared by the compressor tests: decodes a plane with the decoder itself.
#ifndef ZUVO_TESTS_COMPRESSOR_DECODE_PLANE_H
#define ZUVO_TESTS_COMPRESSOR_DECODE_PLANE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/zuvo_bundle.h"
#include "decoder/zuvo_plane.h"

// Decodes one coded plane with the decoder onto a copy of the reference.
inline std::vector<uint8_t> Decode(const uint8_t *data, size_t size, const uint8_t *ref, uint32_t w, uint32_t h, int *status,
                                   size_t *next) {
  std::vector<uint8_t> out(ref, ref + (size_t)w * h);
  std::vector<uint8_t> map(((w + 15) / 16 + 1) * ((h + 15) / 16 + 1), 0);
  uint32_t sizes[ZUVO_BUNDLE_COUNT];
  ZuvoBundleSizes(w, sizes);
  std::vector<std::vector<uint8_t>> bufs(ZUVO_BUNDLE_COUNT);
  ZuvoPlaneWork work;
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    bufs[k].assign(sizes[k], 0);
    work.buffer[k] = bufs[k].data();
    work.size[k] = sizes[k];
  }
  std::vector<uint8_t> refcopy(ref, ref + (size_t)w * h);
  ZuvoPlaneTarget t = {out.data(), refcopy.data(), w, w, h, map.data(), (w + 15) / 16 + 1, (h + 15) / 16 + 1, 1};
  uint32_t unchanged = 0;
  *status = ZuvoDecodePlane(data, size, 0, &t, &work, 0, &unchanged, next);
  return out;
}

#endif
