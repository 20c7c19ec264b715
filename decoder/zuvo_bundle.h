/* The nine bundles a plane is read through: buffers of values filled a chunk at a time at the
 * start of block rows and taken from the front in block order. */
#ifndef ZUVO_DECODER_BUNDLE_H
#define ZUVO_DECODER_BUNDLE_H

#include <stdint.h>

#include "decoder/zuvo_bitreader.h"
#include "decoder/zuvo_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZUVO_BUNDLE_TYPES = 0,
  ZUVO_BUNDLE_SCALED = 1,
  ZUVO_BUNDLE_COLOURS = 2,
  ZUVO_BUNDLE_MASKS = 3,
  ZUVO_BUNDLE_MOTION_X = 4,
  ZUVO_BUNDLE_MOTION_Y = 5,
  ZUVO_BUNDLE_INTRA_DC = 6,
  ZUVO_BUNDLE_RESIDUE_DC = 7,
  ZUVO_BUNDLE_RUNS = 8,
  ZUVO_BUNDLE_COUNT = 9
};

/* Why a plane was found damaged (0 = well formed). */
typedef enum ZuvoPlaneStatus {
  ZUVO_PLANE_OK = 0,
  ZUVO_PLANE_TRUNCATED,     /* the bit stream ran past the plane's data */
  ZUVO_PLANE_BAD_COUNT,     /* a chunk count beyond its limit or its buffer */
  ZUVO_PLANE_BAD_MAP,       /* a list-form symbol map repeats a value */
  ZUVO_PLANE_EMPTY_BUNDLE,  /* a block takes a value that its bundle does not hold */
  ZUVO_PLANE_BAD_REPEAT,    /* a type repeat passes the chunk's count */
  ZUVO_PLANE_BAD_RUN,       /* a run passes the end of its block */
  ZUVO_PLANE_BAD_MOTION,    /* a motion vector leaves the reference plane */
  ZUVO_PLANE_BAD_SCALED,    /* a scaled block leaves the plane */
  ZUVO_PLANE_BAD_GEOMETRY   /* plane size, buffers or change map do not fit */
} ZuvoPlaneStatus;

typedef struct ZuvoBundle {
  uint32_t next;       /* position of the next value */
  uint32_t end;        /* end of the valid values */
  uint32_t countBits;  /* width of the count field */
  uint32_t limit;      /* most values one chunk may hold (R + 511) */
  uint32_t capacity;   /* values the buffer holds */
  uint32_t finished;   /* a count of 0 was read: no more chunks in this plane */
  ZuvoCodeSlot slot;
  uint8_t *bytes;      /* byte values (all bundles but the two DC bundles) */
  int16_t *words;      /* 16-bit values (the DC bundles) */
} ZuvoBundle;

/* The colour bundle's context: a slot per previous high nibble and the previous high nibble. */
typedef struct ZuvoColourContext {
  ZuvoCodeSlot slot[16];
  uint32_t prevHigh;
  uint32_t versionI; /* colour coding of version i (else of versions f, g, h) */
} ZuvoColourContext;

/* The most values one block row of a plane `width` wide takes from each bundle (R). */
void ZuvoBundleRowValues(uint32_t width, uint32_t rowValues[ZUVO_BUNDLE_COUNT]);
/* Byte sizes of the nine work buffers for planes up to `width` (the luma pitch), each a
 * multiple of 4. */
void ZuvoBundleSizes(uint32_t width, uint32_t sizes[ZUVO_BUNDLE_COUNT]);

/* Sets up a bundle on its buffer for a plane `width` wide. */
void ZuvoBundleInit(ZuvoBundle *b, int kind, uint32_t width, void *buffer, uint32_t bufferBytes);

/* Chunk readers: each reads one chunk when every value of the previous one has been taken and
 * the bundle is not finished, else nothing.  They return a ZuvoPlaneStatus. */
int ZuvoReadTypeBundle(ZuvoBitReader *r, ZuvoBundle *b);
int ZuvoReadColourBundle(ZuvoBitReader *r, ZuvoBundle *b, ZuvoColourContext *ctx);
int ZuvoReadMaskBundle(ZuvoBitReader *r, ZuvoBundle *b);
/* The motion bundle's values come through `codes`, the signed form of its slot, which the
 * reader builds when it first needs it. */
int ZuvoReadMotionBundle(ZuvoBitReader *r, ZuvoBundle *b, ZuvoSignedCodes *codes);
int ZuvoReadDcBundle(ZuvoBitReader *r, ZuvoBundle *b, int isSigned);
int ZuvoReadRunBundle(ZuvoBitReader *r, ZuvoBundle *b);

#ifdef __cplusplus
}
#endif

#endif
