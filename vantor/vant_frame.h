/* Drawing a Vantor frame: the destination descriptor, the block writers, the dirty groups and
 * the 16-bit colour tables.
 *
 * A frame's video bit stream is a series of runs over the 4x4 blocks of the stored picture in
 * raster order; each run is mono, full, skip or solid.  The descriptor says where the frame
 * goes: 8-bit palette indices or 16-bit colours, plain, interlaced (every second output row)
 * or doubled rows, top-down or bottom-up.  Compiles as C and as C++. */
#ifndef ZUVO_VANTOR_FRAME_H
#define ZUVO_VANTOR_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "vantor/vant_trees.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mode byte of the descriptor. */
#define VANT_MODE_16BIT 0x80u
#define VANT_MODE_565 0x40u
#define VANT_MODE_VRX4 2u

/* Block kinds of a type value. */
enum { VANT_KIND_MONO = 0, VANT_KIND_FULL = 1, VANT_KIND_SKIP = 2, VANT_KIND_SOLID = 3 };

/* State of VantNextDirtyRect: x and y are the block column and block row to look at next. */
typedef struct VantDirtyIter {
  uint8_t done, continuing, started, spare;
  uint32_t width;
  uint32_t stored_height;
  uint32_t x, y;
} VantDirtyIter;

typedef struct VantDest {
  uint8_t kind;            /* 1: a linear destination */
  uint8_t doubled;         /* 1: every block row goes to two output rows */
  uint8_t mode;            /* 0 8-bit; 0x80 16-bit 5-5-5; 0xC0 16-bit 5-6-5; plus 2 for "VRX4" */
  uint8_t spare;
  uint8_t *first_pixel;    /* the frame's top-left output pixel */
  uint32_t blocks_per_row; /* width / 4 */
  uint32_t block_rows;     /* stored height / 4 */
  ptrdiff_t row_step;      /* bytes from one written row to the next: pitch, twice it when
                              interlaced, negated for a bottom-up buffer */
  VantDirtyIter dirty_iter;
  uint32_t group_count;    /* groups of 16 blocks (a partial last group counts) */
  uint8_t *groups;         /* group_count + 1 bytes: 1 drawn, 0 skipped, then a closing 0 */
  uint16_t colours[256];   /* 16-bit colour of every palette index (16-bit destinations) */
} VantDest;

/* Where and how a frame is drawn. */
typedef struct VantDestSpec {
  uint8_t *buffer;
  uint32_t pitch;          /* bytes per buffer row */
  uint32_t rows;           /* rows in the buffer */
  uint32_t left, top;      /* where the frame's top-left pixel goes */
  uint32_t bottom_up;      /* 1: the buffer's first row is its bottom row */
  uint32_t pixel_mode;     /* 0, VANT_MODE_16BIT, or VANT_MODE_16BIT | VANT_MODE_565 */
  uint32_t width;          /* the movie's width */
  uint32_t stored_height;  /* stored rows per frame */
  uint32_t line_mode;      /* 0 plain, VANT_LINE_INTERLACED or VANT_LINE_DOUBLED */
  uint32_t vrx4;           /* 1 for a "VRX4" file */
} VantDestSpec;

/* Bytes of the dirty-group part for a frame: width x rows / 256 + 32 (32-bit arithmetic). */
uint32_t VantDirtySize(uint32_t width, uint32_t rows);

/* Rows of the buffer that a frame so described covers: the stored height, twice it when doubled,
 * twice it less one when interlaced. */
uint32_t VantDestRowsCovered(const VantDestSpec *spec);

/* Makes a descriptor (utilmalloc; free it with VantDestFree), or null when the frame does not
 * fit the buffer, a field is out of range, or memory runs out.  Colours start at 0. */
VantDest *VantDestCreate(const VantDestSpec *spec);
void VantDestFree(VantDest *dest);

/* Draws the frame whose video bit stream is stream (bytes long).  Returns 0, or -1 when the
 * stream was damaged: it ran short, or the frame needed a tree the file does not have (the
 * frame is then drawn as far as it was decoded). */
int VantDecodeFrame(const uint8_t *stream, size_t bytes, VantTrees *trees, VantDest *dest);

/* The next changed rectangle of the frame last drawn into dest: 1 with left, top, width and
 * height (in stored pixels and rows) in rect, 0 when none is left.  Rectangles are one block
 * row (4 rows) high and cover, in raster order, each run of blocks of a block row that lie in
 * groups the frame drew. */
int VantNextDirtyRect(VantDest *dest, uint32_t rect[4]);

/* The 256 16-bit colours of a 768-byte palette (red, green, blue per entry). */
void VantPalTo555(uint16_t table[256], const uint8_t palette[768]);
void VantPalTo565(uint16_t table[256], const uint8_t palette[768]);

/* 2 when the SIMD decoders would be used, else 1.  Both produce the same pixels; this build
 * draws every frame with the portable decoders. */
int VantDetectMMX(void);
/* 0 forbids the SIMD decoders, 1 allows them, anything else keeps the choice; returns 1 when
 * they would be used afterwards. */
int VantChooseMMX(int choice);

#ifdef __cplusplus
}
#endif

#endif
