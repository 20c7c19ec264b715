// The FLIC reader's chunk decoders.  Each reads a chunk's data from p up to end (the end of its
// frame's data) and draws into the canvas or the palette; reads past end stop the chunk.
#ifndef ZUVO_MEDIA_READERS_FLIC_CHUNKS_H
#define ZUVO_MEDIA_READERS_FLIC_CHUNKS_H

#include <cstdint>

namespace flic_read {

// The frame buffer: rows pitch bytes apart, of which the first width bytes of the first height
// rows are the picture.
struct Canvas {
  uint8_t *pixels;
  uint32_t pitch, rows;
  uint32_t width, height;
};

// COLOR_256 (full values) and COLOR_64 (six-bit values, expanded to 0..255).
void decode_color(const uint8_t *p, const uint8_t *end, uint8_t *palette, bool six_bit);
void decode_delta_flc(const uint8_t *p, const uint8_t *end, const Canvas &c);
void decode_delta_fli(const uint8_t *p, const uint8_t *end, const Canvas &c);
void decode_black(const Canvas &c);
void decode_byte_run(const uint8_t *p, const uint8_t *end, const Canvas &c);
void decode_copy(const uint8_t *p, const uint8_t *end, const Canvas &c);

}  // namespace flic_read

#endif
