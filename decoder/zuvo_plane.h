/* Plane decoding: the coded planes of one frame record into the back plane set, with the front
 * set as the reference, the change map of 16x16 areas and the count of unchanged areas.
 *
 * Every function bounds its reads by the data it is given and its writes by the plane sizes,
 * and reports a damaged plane through its ZuvoPlaneStatus result (zuvo_bundle.h). */
#ifndef ZUVO_DECODER_PLANE_H
#define ZUVO_DECODER_PLANE_H

#include <stddef.h>
#include <stdint.h>

#include "decoder/zuvo_blocktables.h"

#include "decoder/zuvo_bundle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags used here (open flags, header flags). */
#define ZUVO_PLANE_OPEN_OLD_VERSION 0x8000u /* versions f, g, h */
#define ZUVO_PLANE_OPEN_ALPHA 0x100000u
#define ZUVO_PLANE_HDR_ALPHA 0x100000u
#define ZUVO_PLANE_HDR_GREY 0x20000u

/* The nine work buffers (sizes from ZuvoBundleSizes for the widest plane). */
typedef struct ZuvoPlaneWork {
  void *buffer[ZUVO_BUNDLE_COUNT];
  uint32_t size[ZUVO_BUNDLE_COUNT];
} ZuvoPlaneWork;

/* Where one plane goes. */
typedef struct ZuvoPlaneTarget {
  uint8_t *out;         /* output plane */
  const uint8_t *ref;   /* reference plane (may be out itself) */
  uint32_t pitch;       /* of both planes, at least width */
  uint32_t width;       /* coded width, multiple of 8 */
  uint32_t height;      /* coded height (rows both planes hold), multiple of 8 */
  uint8_t *map;         /* change map: one byte per 16x16 area of the Y plane */
  uint32_t map_pitch;   /* bytes per map row (luma pitch / 16) */
  uint32_t map_rows;
  uint32_t scale;       /* 1 for Y and alpha planes, 2 for chroma planes */
} ZuvoPlaneTarget;

/* Decodes the plane that starts at offset `start` of data[0 .. size).  *next receives the
 * offset of the first word the plane's bit reader did not take; *unchanged the count of skip
 * blocks whose area was still unmarked.  With ZUVO_OPEN_NO_MMX in openFlags the block kernels
 * run in their portable forms. */
int ZuvoDecodePlane(const uint8_t *data, size_t size, size_t start, const ZuvoPlaneTarget *target,
                    const ZuvoPlaneWork *work, uint32_t openFlags, uint32_t *unchanged, size_t *next);

/* Everything one frame's planes need. */
typedef struct ZuvoFramePlanes {
  uint8_t *back;              /* plane set receiving the frame: Y, then the two chroma planes */
  const uint8_t *front;       /* plane set of the previous frame */
  uint8_t *back_alpha;        /* alpha planes (pitch P, Hl rows), when alpha is wanted */
  const uint8_t *front_alpha;
  uint8_t *change_map;        /* (P / 16) x (Hl / 16) bytes */
  uint32_t luma_pitch;        /* P, multiple of 16 */
  uint32_t luma_height;       /* Hl, multiple of 16 */
  uint32_t width, height;     /* movie size */
  const ZuvoPlaneWork *work;
  uint32_t open_flags;        /* 0x100000 alpha wanted, 0x8000 versions f, g, h */
  uint32_t header_flags;      /* 0x100000 the file has alpha, 0x20000 grey */
} ZuvoFramePlanes;

/* Decodes the plane data of one frame record (data = the first byte behind the sound
 * packets, size = the bytes from there to the record's end).  *unchanged receives the number
 * of 16x16 areas in which nothing changed (for grey files the Y skip count / 4). */
int ZuvoDecodePlanes(const uint8_t *data, size_t size, const ZuvoFramePlanes *frame, uint32_t *unchanged);

/* Coded plane sizes of a movie w x h. */
static inline uint32_t ZuvoLumaCoded(uint32_t n) { return (n + 7) & ~7u; }
static inline uint32_t ZuvoChromaCoded(uint32_t n) { return ((n + 1) / 2 + 7) & ~7u; }

#ifdef __cplusplus
}
#endif

#endif
