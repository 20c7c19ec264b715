/* The Windows records that file formats and callers share, with the Windows field names and
 * widths: the bitmap records of platform/dib.h, sound formats, rectangles and four-character
 * codes.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_WINTYPES_H
#define ZUVO_PLATFORM_WINTYPES_H

#include <stdint.h>

#include "platform/dib.h"

/* A four-character code as it lies in a file: the first character in the lowest byte. */
#define ZUVO_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
   ((uint32_t)(uint8_t)(d) << 24))

#define WAVE_FORMAT_PCM 1u

/* Packed as in files: 18 bytes. */
#pragma pack(push, 2)
typedef struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)

typedef struct ZuvoWinRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} ZuvoWinRect;

#ifdef __cplusplus
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
#else
_Static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
#endif

#endif
