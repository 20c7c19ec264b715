/* Sound chunks of Vantor tracks as the compressed sound track writer makes them: the level
 * tables of DPCM coding, the DPCM stream over four byte-tree encoders, and the plain, DPCM and
 * sound-codec chunks (a u32 length, for compressed chunks a u32 unpacked size, the data, zero
 * padding to a multiple of 4 bytes; the words are written in place once the data is out).
 * Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_CSFILE_CS_CHUNKS_H
#define ZUVO_MEDIA_CSFILE_CS_CHUNKS_H

#include <stdint.h>

#include "compressor/zuvo_soundenc.h"
#include "media/huff/huff.h"
#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How far DPCM coding of a quality (level mod 100) may round: deltas are ANDed with mask, and a
 * rounded sample may miss by at most limit, else its delta is sent exact.  A mask of 255 or
 * 65535 keeps every bit. */
typedef struct CSLevel {
  int32_t mask;
  uint32_t limit;
} CSLevel;

CSLevel CSLevelFor(uint32_t quality, uint32_t bits);

/* Writes the DPCM stream of bytes of samples (whole sample frames, at least one) with the four
 * encoders (as many as the layout has trees are used), padded to a byte. */
void CSWriteDpcm(Huff *const huffs[4], OLMFile *out, const uint8_t *samples, uint32_t bytes, uint32_t bits,
                 uint32_t channels, CSLevel level);

/* Chunks; each returns the chunk's size in bytes. */
uint32_t CSWritePlainChunk(OLMFile *out, const uint8_t *samples, uint32_t bytes);
uint32_t CSWriteDpcmChunk(OLMFile *out, Huff *const huffs[4], const uint8_t *samples, uint32_t bytes,
                          uint32_t bits, uint32_t channels, CSLevel level);

/* Fills buffer (already holding silence) with up to bytes of sound; returns the bytes supplied. */
typedef uint32_t (*CSFetch)(void *context, uint8_t *buffer, uint32_t bytes);

/* A sound-codec chunk standing for at least bytes of sound (nothing for 0): frames are coded
 * until they cover it, each frame's input fetched into the encoder.  *decoded receives the bytes
 * the chunk stands for; returns the chunk's size (0 for none). */
uint32_t CSWriteCodecChunk(OLMFile *out, ZuvoSoundEncoder *encoder, uint32_t quality, uint32_t bytes,
                           CSFetch fetch, void *context, uint32_t *decoded);

#ifdef __cplusplus
}
#endif

#endif
