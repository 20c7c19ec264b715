/* DPCM sound of Vantor movies: a compressed sound chunk whose codec bits are 0 holds a stream
 * of three header bits (samples follow, stereo, 16-bit), one to four delta byte trees, the
 * base samples and then one delta per byte of every following sample frame.
 *
 * The decoder stops at the unpacked size (rounded down to whole sample frames), at the end of
 * the stream and at the room it is given, whichever comes first.  Compiles as C and as C++. */
#ifndef ZUVO_VANTOR_DPCM_H
#define ZUVO_VANTOR_DPCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An output ring: samples go at write, which wraps to start when it reaches end.  The ring's
 * size must be a multiple of 4 bytes and write must lie on a whole sample frame. */
typedef struct VantSoundRing {
  uint8_t *start;
  uint8_t *end;
  uint8_t *write;
} VantSoundRing;

/* Decodes the stream (bytes long; it starts right after the chunk's unpacked-size word) into
 * the ring, at most one ring's worth.  Moves ring->write on and returns the bytes written: 0
 * when the first bit is 0, the unpacked size is 0, a tree is damaged or the ring is invalid. */
uint32_t VantDecompressSound(const uint8_t *stream, uint32_t bytes, uint32_t unpacked, VantSoundRing *ring);

/* The same into a plain buffer of capacity bytes; returns the bytes written. */
uint32_t VantDecompressSoundTo(const uint8_t *stream, uint32_t bytes, uint32_t unpacked, uint8_t *out,
                               uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
