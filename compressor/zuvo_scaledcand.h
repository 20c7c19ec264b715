/* Scaled candidates: a whole 16x16 area coded as one 8x8 block shown pixel-doubled, with the
 * rate and the distortion against the full-resolution area.  Areas are 256 contiguous bytes
 * in raster order (pitch 16); blocks 64. */
#ifndef ZUVO_COMPRESSOR_SCALEDCAND_H
#define ZUVO_COMPRESSOR_SCALEDCAND_H

#include <stdint.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_compress.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An area record takes at most this many, so that the merge can add its own. */
#define ZUVO_AREA_CANDIDATES 31

/* Sum of absolute differences between the pixel-doubled block and the area. */
uint32_t ZuvoDoubledSad(const uint8_t block[64], const uint8_t area[256]);
/* The same against one value. */
uint32_t ZuvoAreaSadValue(const uint8_t area[256], uint8_t value);

/* The list of an area (strictly increasing rates, decreasing distortions); on an inter frame
 * an area that the doubled halved block reproduces from the reference exactly gets none. */
int ZuvoScaledBlockCandidates(ZuvoCandidate *list, const uint8_t source[256], const uint8_t halved[64],
                              const uint8_t reference[256], int key_frame, const ZuvoCostModel *model);
/* Builds, thins to 31 and stores the list, each rate with two block types and one scaled
 * type added.  Returns the count. */
int ZuvoStoreScaledCandidates(ZuvoBlockInfo *info, const ZuvoCostModel *model, const uint8_t source[256],
                              const uint8_t halved[64], const uint8_t reference[256], int key_frame);

/* Pass routine over the areas of a plane (item n: area column n mod (width/16), row n div
 * (width/16)). */
void ZuvoScaledBlockWorkerItem(ZuvoPassJob *job, uint32_t item);

#ifdef __cplusplus
}
#endif

#endif
