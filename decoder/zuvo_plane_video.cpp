// Plane decoding on a movie handle.
#include "decoder/zuvo_plane_video.h"

#include "decoder/zuvo_plane.h"

extern "C" int ZuvoDecodeVideoPlanes(ZuvoVideo *v, uint32_t planeOffset, uint32_t *unchanged) {
  if (unchanged) *unchanged = 0;
  // An offset equal to frame_bytes passes and leaves zero bytes to decode; a larger one would wrap
  // the subtraction passed to ZuvoDecodePlanes, so it is refused as truncated.
  if (!v || !v->frame_data || planeOffset > v->frame_bytes) return ZUVO_PLANE_TRUNCATED;
  ZuvoPlaneWork work;
  uint32_t sizes[ZUVO_BUNDLE_COUNT];
  ZuvoBundleSizes(v->luma_pitch, sizes);
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    work.buffer[k] = v->work[k];
    work.size[k] = sizes[k];
  }
  // The low bit of plane_set picks the current set, which serves as the reference; the other set
  // is decoded into. Example: plane_set 1 gives back 0 and front 1.
  uint32_t back = (v->plane_set ^ 1u) & 1u, front = v->plane_set & 1u;
  ZuvoFramePlanes f;
  f.back = v->planes[back];
  f.front = v->planes[front];
  f.back_alpha = v->alpha[back];
  f.front_alpha = v->alpha[front];
  f.change_map = v->change_map;
  f.luma_pitch = v->luma_pitch;
  f.luma_height = v->luma_height;
  f.width = v->coded_width;
  f.height = v->coded_height;
  f.work = &work;
  f.open_flags = v->flags;
  f.header_flags = v->header_flags;
  return ZuvoDecodePlanes(v->frame_data + planeOffset, v->frame_bytes - planeOffset, &f, unchanged);
}
