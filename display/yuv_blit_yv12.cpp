// Planar YV12 destination: a plain copy of the Y plane and the two chroma planes.
#include <cstring>
#include <utility>

#include "display/yuv_blit.h"

namespace {

// Makes a position pair and a size even, keeping destination and source in step.
void make_even(uint32_t &d, uint32_t &s, uint32_t &size) {
  if (size == 0) return;
  if (d & 1u) {
    d += 1;
    if (s & 1u) s += 1;
    size -= 1;
  } else if (s & 1u) {
    s += 1;
    size -= 1;
  }
  size &= ~1u;
}

void copy_plane(uint8_t *dst, size_t dpitch, const uint8_t *src, size_t spitch, uint32_t w, uint32_t h,
                bool fill) {
  for (uint32_t r = 0; r < h; ++r, dst += dpitch, src += spitch) {
    if (fill) std::memset(dst, 0x80, w);
    else std::memcpy(dst, src, w);
  }
}

}  // namespace

extern "C" void YUV_blit_YV12(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch, uint32_t dst_height,
                              const uint8_t *planes, uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                              uint32_t ypitch, uint32_t plane_height, uint32_t flags) {
  // A negative (or zero) pitch would walk the chroma planes backwards out of the surface.
  if (int32_t(pitch) <= 0) return;
  make_even(dx, sx, width);
  make_even(dy, sy, height);
  if (width == 0 || height == 0) return;
  copy_plane(dst + size_t(dy) * pitch + dx, pitch, planes + size_t(sy) * ypitch + sx, ypitch, width, height, false);
  const bool grey = (flags & ZUVO_CONV_GREY) != 0;
  const size_t dcp = pitch / 2, scp = ypitch / 2;
  const uint8_t *first = planes + size_t(plane_height) * ypitch;
  const uint8_t *second = first + size_t(plane_height / 2) * scp;
  if (flags & ZUVO_CONV_CHROMA_SWAP) std::swap(first, second);
  uint8_t *dv = dst + size_t(dst_height) * pitch;
  uint8_t *du = dv + size_t(dst_height / 2) * dcp;
  const size_t doff = size_t(dy / 2) * dcp + dx / 2, soff = size_t(sy / 2) * scp + sx / 2;
  copy_plane(dv + doff, dcp, first + soff, scp, width / 2, height / 2, grey);
  copy_plane(du + doff, dcp, second + soff, scp, width / 2, height / 2, grey);
}
