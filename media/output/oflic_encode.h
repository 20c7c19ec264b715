// The FLIC writer's codings.  Each pixel coder writes a chunk's data into out, at most cap
// bytes, and returns its size, or -1 when it would not fit.
#ifndef ZUVO_MEDIA_OUTPUT_OFLIC_ENCODE_H
#define ZUVO_MEDIA_OUTPUT_OFLIC_ENCODE_H

#include <cstdint>

namespace oflic {

// The largest palette chunk's data (packets of changed entries with their skips).
constexpr uint32_t kPaletteDataMax = 2 + 256 * 5;

// BYTE_RUN: per row a packet-count byte (0), then runs and literals of at most 127 bytes.
int32_t encode_byte_run(const uint8_t *frame, uint32_t width, uint32_t height, uint8_t *out,
                        uint32_t cap);
// DELTA_FLI against prev, for 320 x 200 frames: the range of changed rows, per row packets of
// byte runs and literals after skips.  frame and prev must differ.
int32_t encode_delta_fli(const uint8_t *frame, const uint8_t *prev, uint8_t *out, uint32_t cap);
// DELTA_FLC against prev (width even): coded rows with skip words, per row packets of word
// runs and literals after skips.  frame and prev must differ.
int32_t encode_delta_flc(const uint8_t *frame, const uint8_t *prev, uint32_t width,
                         uint32_t height, uint8_t *out, uint32_t cap);
// COLOR_256 data for the entries of palette that differ from stored (all 768 bytes in one
// packet when whole is set); 0 when nothing differs.  out holds kPaletteDataMax bytes.
uint32_t encode_palette(const uint8_t *palette, const uint8_t *stored, bool whole, uint8_t *out);

}  // namespace oflic

#endif
