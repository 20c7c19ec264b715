/* Whole-frame conversion and the picture-decoding switch. */
#include "decoder/zuvo_playback.h"
#include "media/zuvo/zuvo_input.h"

extern "C" int ZuvoConvertFrame(ZuvoVideo *v, uint8_t *dst, int32_t pitch, uint32_t dst_height, uint32_t dst_x,
                                uint32_t dst_y, uint32_t flags) {
  // A null video gives 0 without calling ZuvoConvertRect.
  if (!v) return 0;
  // The source rectangle starts at (0, 0).
  return ZuvoConvertRect(v, dst, pitch, dst_height, dst_x, dst_y, 0, 0, v->width, v->height, flags);
}

extern "C" uint32_t ZuvoSetVideoDecoding(ZuvoVideo *v, uint32_t on) {
  // The value is returned even when v is null.
  if (v) v->decode_pictures = on;
  return on;
}
