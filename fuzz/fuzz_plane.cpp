// Fuzz target: plane decoding of random and damaged plane data, as a single plane or as the
// plane sections of a frame record.
//
// Input: byte 0 block columns - 1 (low 3 bits), byte 1 block rows - 1 (low 3 bits), byte 2
// flags (1 versions f/g/h, 2 chroma scale, 4 whole frame, 8 file has alpha, 16 alpha wanted,
// 32 grey), byte 3 pixels trimmed off the movie size (frame mode); the rest is the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/zuvo_plane.h"

namespace {

struct Work {
  std::vector<std::vector<uint8_t>> bufs;
  ZuvoPlaneWork w{};
  explicit Work(uint32_t width) {
    uint32_t sizes[ZUVO_BUNDLE_COUNT];
    ZuvoBundleSizes(width, sizes);
    bufs.resize(ZUVO_BUNDLE_COUNT);
    for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
      bufs[k].resize(sizes[k]);
      w.buffer[k] = bufs[k].data();
      w.size[k] = sizes[k];
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  uint32_t cols = 1 + (data[0] & 7), rows = 1 + (data[1] & 7), flags = data[2];
  const uint8_t *body = data + 4;
  size_t bodySize = size - 4;
  uint32_t open = (flags & 1) ? ZUVO_PLANE_OPEN_OLD_VERSION : 0;
  if (flags & 4) {
    uint32_t w = 8 * cols * 2 - (data[3] & 7), h = 8 * rows * 2 - ((data[3] >> 3) & 7);
    uint32_t P = 2 * ZuvoChromaCoded(w), Hl = 2 * ZuvoChromaCoded(h);
    std::vector<uint8_t> back(P * Hl * 3 / 2), front(back.size(), 0x80), ba(P * Hl), fa(P * Hl), map(P / 16 * Hl / 16);
    Work work(P);
    if (flags & 16) open |= ZUVO_PLANE_OPEN_ALPHA;
    uint32_t header = ((flags & 8) ? ZUVO_PLANE_HDR_ALPHA : 0) | ((flags & 32) ? ZUVO_PLANE_HDR_GREY : 0);
    ZuvoFramePlanes f{back.data(), front.data(), ba.data(), fa.data(), map.data(), P, Hl, w, h, &work.w, open, header};
    uint32_t unchanged;
    ZuvoDecodePlanes(body, bodySize, &f, &unchanged);
    return 0;
  }
  uint32_t W = 8 * cols, H = 8 * rows, scale = (flags & 2) ? 2 : 1;
  uint32_t pitch = W;
  std::vector<uint8_t> out(pitch * H), ref(pitch * H, 0x40);
  uint32_t mapPitch = scale == 1 ? (cols + 1) / 2 : cols, mapRows = scale == 1 ? (rows + 1) / 2 : rows;
  std::vector<uint8_t> map(mapPitch * mapRows);
  Work work(pitch);
  ZuvoPlaneTarget t{out.data(), ref.data(), pitch, W, H, map.data(), mapPitch, mapRows, scale};
  uint32_t unchanged;
  size_t next;
  ZuvoDecodePlane(body, bodySize, 0, &t, &work.w, open, &unchanged, &next);
  if (next > ((bodySize + 3) & ~size_t(3))) __builtin_trap();
  // Decoding in place (the reference is the output), as for movies of key frames only.
  t.ref = out.data();
  ZuvoDecodePlane(body, bodySize, 0, &t, &work.w, open, &unchanged, &next);
  return 0;
}
