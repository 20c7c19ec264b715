/* The FLIC reader: FLI (magic 0xAF11) and FLC (0xAF12) animations decoded frame by frame into
 * an 8-bit buffer of padded width x padded height bytes (rows top first) with a 256-colour
 * palette of red, green, blue bytes.
 *
 * Every chunk kind of the format is decoded: COLOR_256, COLOR_64, DELTA_FLC, DELTA_FLI, BLACK,
 * BYTE_RUN and COPY; others are passed over.  Damaged chunks never write outside the buffer or
 * the palette: runs are cut at the row's end, literals that would pass the frame's data are
 * not copied, and a chunk whose counts run past its frame's data ends there.  After the last
 * frame the next one is frame 1 again; the ring frame that ends a file is never decoded.  The
 * period honours the exact one that FLC writers of this tool set store in the creator field.
 * One thread at a time per record.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_READERS_FLIC_H
#define ZUVO_MEDIA_READERS_FLIC_H

#include <stdint.h>

#include "platform/export.h"
#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlicFile {
  uint32_t file_size;          /* the header's size field */
  uint32_t padded_width;       /* width rounded up to a multiple of 4: the buffer's pitch */
  uint32_t padded_height;      /* height rounded up to a multiple of 4: the buffer's rows */
  uint32_t frame_count;        /* the header's count (the ring frame is not counted) */
  int32_t frame_period;        /* negative: the frame period in 1/100000 s */
  uint32_t width, height;      /* the header's size */
  OLMFile *file;               /* 64,000-byte buffer, read mode */
  uint32_t frames_decoded;     /* frames decoded since the first frame */
  uint32_t data_size;          /* bytes of the latest frame's chunks */
  uint32_t first_frame_offset; /* file position of frame 1 */
  uint8_t palette[768];        /* red, green, blue, 0..255 */
  uint8_t *data;               /* the latest frame's chunks */
  uint32_t data_capacity;      /* bytes allocated for them */
} FlicFile;

/* name: without an extension, name.flc is tried, then name.fli.  Null when the file cannot be
 * opened, its header is short, its magic unknown, its width or height 0 or above 8,192, or an
 * FLC's depth not 8. */
ZUVO_EXPORT(OLM) FlicFile *OLMFlicOpen(const char *name);
/* Decodes the next frame into buffer (padded_width x padded_height bytes, each frame drawn
 * over the one before); 2 when a palette chunk was decoded, 1 otherwise, 0 when the reader
 * has no file. */
ZUVO_EXPORT(OLM) int32_t OLMFlicGetNext(FlicFile *flic, uint8_t *buffer);
/* Decodes up to frame (1-based; above the frame count means the last; restarting from frame 1
 * when it is not ahead); 2 when any palette chunk was decoded on the way, 1 otherwise, 0 on
 * failure.  Stops early at a frame that cannot be read. */
ZUVO_EXPORT(OLM) int32_t OLMFlicGoto(FlicFile *flic, uint32_t frame, uint8_t *buffer);
/* The palette as decoded so far: 768 bytes of red, green, blue. */
ZUVO_EXPORT(OLM) uint8_t *OLMFlicGetPalette(FlicFile *flic);
/* Copies the file's name into buffer (128 bytes); nothing without a file. */
ZUVO_EXPORT(OLM) void OLMFlicGetName(FlicFile *flic, char *buffer);
/* Closes the file and frees the record; null is ignored. */
ZUVO_EXPORT(OLM) void OLMFlicClose(FlicFile *flic);

#ifdef __cplusplus
}
#endif

#endif
