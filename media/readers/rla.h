/* RLA and RPF stills: 8-bit colour and matte channels, and a rendering's extra channels
 * (depth, texture coordinates and surface normals of an RPF file's G-buffer) shown as grey
 * images to the right of the picture in the same output rows.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_READERS_RLA_H
#define ZUVO_MEDIA_READERS_RLA_H

#include <stdint.h>

#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RLA_HEADER_BYTES 740u
#define RLA_MAX_SIDE 4096u

/* G-buffer channels, one bit per letter of "ZEOUNRCBIGTVWM" from bit 0. */
#define RLA_CHANNEL_Z 0x1u
#define RLA_CHANNEL_U 0x8u
#define RLA_CHANNEL_N 0x10u

typedef struct RLAFile {
  uint32_t output_width;  /* pixels per output row: width x the number of images */
  uint32_t height;
  uint32_t has_matte;     /* the header's matte channel count is not 0 */
  OLMFile *file;
  uint64_t file_size;
  uint32_t header_bytes;  /* 740 + 4 x height */
  uint64_t data_size;     /* file size - header bytes */
  uint32_t width;         /* of the picture */
  uint32_t channel_mask;  /* the G-buffer channels to show */
  uint32_t matte_count;   /* matte channels of each row */
  uint32_t *offsets;      /* height entries, from the end of the offset table, top row first */
} RLAFile;

/* The reader's header check: nonzero when a file of file_size bytes that begins with the
 * RLA_HEADER_BYTES at header is one that RLAOpen takes, with the picture's *width and *height
 * (set in any case). */
int RLAHeaderFits(const uint8_t *header, uint64_t file_size, uint32_t *width, uint32_t *height);
/* Null when the file cannot be opened or is not an 8-bit RLA of 3 colour channels in
 * revision -2 or -3 at most 4096 pixels wide and high. */
RLAFile *RLAOpen(const char *name);
/* Decodes the image into buffer: height rows pitch bytes apart, top first, each
 * output_width pixels of blue, green, red, alpha.  Nothing happens without a reader, a
 * buffer or a width. */
void RLAGetFrame(RLAFile *rla, uint8_t *buffer, int32_t pitch);
void RLAClose(RLAFile *rla);

#ifdef __cplusplus
}
#endif

#endif
