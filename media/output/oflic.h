/* The FLIC writer: 8-bit frames with 256-colour palettes into a FLC file (magic 0xAF12).
 *
 * Each frame is stored in the smallest pixel coding the format offers (a word delta against
 * the frame before, or a byte delta for 320 x 200 frames; else byte runs; else the raw bytes),
 * with a palette chunk only when the palette changed.  Closing appends a ring frame that leads
 * from the last frame back to the first (pixels and palette), so that a player loops by going
 * on at the second frame, and completes the header.  The header carries the frame period in
 * milliseconds and, when it was given in 1/100000 s, that exact period as a negative creator
 * field.  One thread at a time per record.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_OUTPUT_OFLIC_H
#define ZUVO_MEDIA_OUTPUT_OFLIC_H

#include <stdint.h>

#include "platform/export.h"
#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OFlicFile {
  OLMFile *file;                /* 64,000-byte buffer */
  uint16_t width, height;       /* frame size in pixels */
  uint32_t error_flag;          /* set once the file reported a write error */
  uint32_t frame_count;         /* frames written so far, the ring frame included */
  uint8_t *previous_frame;      /* width x height bytes: the last frame written */
  uint8_t *first_frame;         /* width x height bytes: frame 1, for the ring frame */
  uint8_t *work_buffer;         /* width x height bytes that the encoders write into */
  uint64_t second_frame_offset; /* file position after frame 1 */
  uint8_t palette[768];         /* the palette last written, red, green, blue */
  uint8_t first_palette[768];   /* frame 1's palette, for the ring frame */
} OFlicFile;

/* name: ".flc" is appended when it has no extension.  width: even, 2 to 8,192; height: 1 to
 * 8,192.  period: negative, the frame period in 1/100000 s; else milliseconds.  Null when the
 * size is refused or the file cannot be created. */
ZUVO_EXPORT(OLM) OFlicFile *OLMOFlicCreate(const char *name, int32_t width, int32_t height,
                                           int32_t period);
/* pixels: width x height bytes, rows packed top first.  palette: 768 bytes of red, green, blue,
 * or null when unchanged.  1, or 0 when the writer has no file, the file reported a write error
 * or the header cannot count another frame (65,535 frames at most). */
ZUVO_EXPORT(OLM) int32_t OLMOFlicPutNext(OFlicFile *flic, const uint8_t *pixels,
                                         const uint8_t *palette);
/* Appends the ring frame, completes the header and frees everything; returns the file size. */
ZUVO_EXPORT(OLM) uint32_t OLMOFlicClose(OFlicFile *flic);

#ifdef __cplusplus
}
#endif

#endif
