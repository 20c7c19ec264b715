// A 4:2:0 clip as the benchmarks hand it to our coder and to the peers.
#ifndef ZUVO_BENCH_YUV_CLIP_H
#define ZUVO_BENCH_YUV_CLIP_H

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

namespace peer {

// One 4:2:0 frame: Y (w x h), Cb and Cr (w/2 x h/2), rows packed.
struct Yuv {
  std::vector<uint8_t> p[3];
};

struct Clip {
  std::string name;
  uint32_t w, h;
  std::vector<Yuv> frames;
};

// A decoded plane as a decoder hands it out: valid until its next frame.
struct PlaneView {
  const uint8_t *data;
  ptrdiff_t stride;
};

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace peer

#endif
