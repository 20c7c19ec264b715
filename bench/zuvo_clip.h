// Our coder on a 4:2:0 clip for the benchmarks beside the peers: the compressor codes the Y, Cr
// and Cb planes of every frame at a fixed budget, and a decoder takes the coded planes frame
// by frame into two plane sets, as playback does.
#ifndef ZUVO_BENCH_ZUVO_CLIP_H
#define ZUVO_BENCH_ZUVO_CLIP_H

#include <stdio.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/yuv_clip.h"
#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_make_state.h"
#include "decoder/zuvo_bundle.h"
#include "decoder/zuvo_plane.h"

namespace zuvo_clip {

// Coded planes in the compressor's order Y, Cr, Cb.
struct Coded {
  std::vector<std::array<std::vector<uint8_t>, 3>> frames;
  uint64_t bytes = 0;  // with each plane's length word in the file
  double enc_seconds = 0;
  double sse[3] = {};  // of the rebuilt reference against the source, Y, Cb, Cr
};

inline double Sse(const uint8_t *a, ptrdiff_t apitch, const uint8_t *b, ptrdiff_t bpitch, uint32_t w, uint32_t h) {
  double s = 0;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      const int d = (int)a[y * apitch + x] - (int)b[y * bpitch + x];
      s += d * d;
    }
  return s;
}

// A key frame every key_every frames; the clip's sizes must be multiples of 16.
inline Coded Encode(const peer::Clip &c, uint32_t workers, uint32_t budget, uint32_t key_every) {
  Coded r;
  const uint32_t w = c.w, h = c.h, cw = w / 2, ch = h / 2;
  ZuvoFrameState s = {};
  s.width = w;
  s.height = h;
  s.chroma_width = cw;
  s.chroma_height = ch;
  s.workers = workers;
  std::vector<uint8_t> refs[3][2], out[3];
  // The compressor's seeded cost models, updated before every frame as its frame writer does.
  std::unique_ptr<ZuvoMakeState> seeded(new ZuvoMakeState());
  ZuvoMakeSeedCostModels(seeded.get());
  for (int k = 0; k < 3; k++) {
    const uint32_t pw = k ? cw : w, ph = k ? ch : h;
    for (int i = 0; i < 2; i++) {
      refs[k][i].assign((size_t)pw * ph, 0);
      s.references[k][i] = refs[k][i].data();
    }
    out[k].assign(ZuvoEncodedPlaneCapacity(pw, ph), 0);
    s.encoded[k] = out[k].data();
    s.encoded_capacity[k] = out[k].size();
    s.cost_models[k] = seeded->frame.cost_models[k];
  }
  for (size_t f = 0; f < c.frames.size(); f++) {
    std::vector<uint8_t> copy[3] = {c.frames[f].p[0], c.frames[f].p[2], c.frames[f].p[1]};
    uint8_t *planes[4] = {copy[0].data(), copy[1].data(), copy[2].data(), nullptr};
    uint32_t sizes[4], errors[4];
    const double t0 = peer::Now();
    for (int k = 0; k < 3; k++) ZuvoUpdateCostModel(&s.cost_models[k]);
    if (!ZuvoCompressFrame(&s, f % key_every == 0, planes, budget, sizes, errors)) {
      fprintf(stderr, "compression failed\n");
      return Coded();
    }
    r.enc_seconds += peer::Now() - t0;
    std::array<std::vector<uint8_t>, 3> coded;
    for (int k = 0; k < 3; k++) {
      const uint32_t pw = k ? cw : w, ph = k ? ch : h;
      r.bytes += sizes[k] + 4;
      coded[k].assign(out[k].begin(), out[k].begin() + sizes[k]);
      const int yuv = k == 0 ? 0 : k == 1 ? 2 : 1;
      r.sse[yuv] += Sse(refs[k][s.current_reference].data(), pw, c.frames[f].p[yuv].data(), pw, pw, ph);
    }
    r.frames.push_back(std::move(coded));
  }
  return r;
}

// Decodes coded frames in order into alternating plane sets.
class Decoder {
 public:
  Decoder(uint32_t w, uint32_t h) : w_(w), h_(h), map_pitch_((w + 15) / 16), map_rows_((h + 15) / 16) {
    uint32_t sizes[ZUVO_BUNDLE_COUNT];
    ZuvoBundleSizes(w, sizes);
    for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
      bufs_[k].assign(sizes[k], 0);
      work_.buffer[k] = bufs_[k].data();
      work_.size[k] = sizes[k];
    }
    for (int k = 0; k < 3; k++)
      for (auto &p : planes_[k]) p.assign(k ? (size_t)w / 2 * h / 2 : (size_t)w * h, 0);
    map_.assign((size_t)map_pitch_ * map_rows_, 0);
  }

  // out gets Y, Cr and Cb; openFlags as for ZuvoDecodePlane.
  bool Decode(const std::array<std::vector<uint8_t>, 3> &frame, uint32_t openFlags, peer::PlaneView out[3]) {
    std::fill(map_.begin(), map_.end(), 0);
    bool ok = true;
    for (int k = 0; k < 3; k++) {
      const uint32_t pw = k ? w_ / 2 : w_, ph = k ? h_ / 2 : h_;
      auto &cur = planes_[k][frame_ & 1], &prev = planes_[k][(frame_ & 1) ^ 1];
      ZuvoPlaneTarget t = {cur.data(), prev.data(), pw, pw, ph, map_.data(), map_pitch_, map_rows_, k ? 2u : 1u};
      uint32_t unchanged = 0;
      size_t next = 0;
      ok &= !ZuvoDecodePlane(frame[k].data(), frame[k].size(), 0, &t, &work_, openFlags, &unchanged, &next);
      out[k] = {cur.data(), (ptrdiff_t)pw};
    }
    frame_++;
    return ok;
  }

 private:
  uint32_t w_, h_, map_pitch_, map_rows_;
  uint32_t frame_ = 0;
  std::vector<uint8_t> bufs_[ZUVO_BUNDLE_COUNT], planes_[3][2], map_;
  ZuvoPlaneWork work_;
};

}  // namespace zuvo_clip

#endif
