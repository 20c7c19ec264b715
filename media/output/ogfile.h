/* Output files: the frames a caller takes from the generic input, written to a FLC file, to an
 * AVI file (with an optional PCM sound track) or to a numbered sequence of still images (BMP,
 * JPEG, PNG, TGA, TIFF, PCX, GIF) through the still-image kit.
 *
 * The output type follows from the name's extension and the frames' depth: 8-bit frames named
 * without an extension or ".flc" give a FLC file; ".avi" an AVI of either depth; ".bmp",
 * ".jpg", ".png", ".tga" (always 24-bit), ".tif" stills of either depth; ".pcx" and ".gif"
 * stills of 8-bit frames only.  Still names carry a zero-padded number, as many digits as the
 * announced frame count needs ("shot000.jpg" ... "shot249.jpg" for 250 frames; none for one).
 * AVI sound runs three quarters of a second ahead of the pictures.
 *
 * Every file is written under its name with ".tmp" added, held so that a second writer of the
 * same name is refused, and takes its name only once complete (FLIC and AVI at the close, each
 * still after its put): an output that fails, or whose writer is killed, leaves an older file
 * of that name as it was, and a temporary file left by a killed writer is taken over.
 *
 * The record is public: callers read the display name, the byte total and the error flag.
 * Write failures set the error flag and the output goes on; a still that cannot be written is
 * reported with its name (kind 2), and so is a FLIC or AVI file at the close.  One thread at a
 * time per record.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_OUTPUT_OGFILE_H
#define ZUVO_MEDIA_OUTPUT_OGFILE_H

#include <stdint.h>

#include "media/olm_message.h"
#include "media/output/oflic.h"
#include "platform/export.h"
#include "platform/imagekit/imagekit.h"
#include "platform/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names (the terminating zero included). */
#define OGFILE_NAME_SIZE 128
#define OGFILE_DISPLAY_SIZE 256

/* Output types (the type field). */
enum {
  OGFILE_FLIC = 0,
  OGFILE_BMP = 1,
  OGFILE_JPEG = 2,
  OGFILE_TGA = 3,
  OGFILE_TIFF = 4,
  OGFILE_PCX = 5,
  OGFILE_GIF = 6,
  OGFILE_PNG = 7,
  OGFILE_AVI = 128
};

/* OGFileCreate's flags (compared as values, not bits). */
enum {
  OGFILE_ASK_IN_DIALOG = 1, /* ask the overwrite question in a dialog box; no unsupported-type message */
  OGFILE_OVERWRITE = 2      /* replace an existing output without asking */
};

typedef struct OGFile {
  char name[OGFILE_NAME_SIZE];          /* FLIC, AVI: the name; stills: the pattern, e.g. "shot%03i.jpg" */
  char first_file[OGFILE_NAME_SIZE];    /* stills: the first image's name without its directory */
  char display_name[OGFILE_DISPLAY_SIZE]; /* the name, or "first to latest" of the stills */
  uint32_t true_colour;                 /* 1: 32-bit frames; 0: 8-bit frames with a palette */
  int32_t width, height;
  uint32_t frame_count;                 /* as announced */
  uint32_t rate_numerator, rate_denominator; /* frames per second */
  int32_t pitch;                        /* the caller's frame pitch in pixels */
  uint32_t frame_number;                /* the next still number or AVI frame index */
  uint32_t type;                        /* OGFILE_FLIC ... OGFILE_AVI */
  uint32_t depth;                       /* bits per pixel written: 8 or 24 */
  uint64_t bytes_written;               /* FLIC: file size; stills: their sizes; AVI: bytes handed over */
  uint32_t error_flag;                  /* set when a write reported failure */
  uint32_t avi_flag;                    /* 1 for an AVI output */
  MessageCallback callback;             /* may be null */
  OFlicFile *flic;
  imagedesc *image;                     /* stills: &image_desc */
  int32_t image_pitch;                  /* stills: bytes from one row down to the next (negative) */
  uint8_t *image_top;                   /* stills: the top row of the bottom-up storage */
  struct AVIFILE *avi_file;
  struct AVISTREAM *video_stream;       /* the stream written to */
  struct AVISTREAM *uncompressed_stream; /* the uncompressed stream behind it */
  int32_t frame_pitch;                  /* AVI: as image_pitch, of the frame buffer */
  uint8_t *frame_top;
  RGBQUAD *frame_palette;               /* 8-bit AVI frames: 256 entries */
  uint8_t *frame_buffer;                /* AVI: bitmap header, palette, bottom-up pixels */
  struct AVISTREAM *sound_stream;       /* from the first OGFilePutSoundAmount on */
  uint64_t sound_expected;              /* the whole movie's sound in bytes */
  uint64_t sound_remaining;
  uint64_t sound_written;
  uint32_t sound_frames;                /* OGFilePutSound calls so far */
  uint32_t lead_in_bytes;               /* three quarters of a second of sound */
  uint32_t sound_position;              /* the next sample */
  WAVEFORMATEX sound_format;
  int32_t jpeg_quality;
  imagedesc image_desc;
} OGFile;

/* Opens an output.  name: at most 127 characters.  width, height: the frames' size; pitch:
 * pixels from one row to the next.  Rate: frames per second as a fraction, both nonzero for
 * FLIC and AVI.  format & 7: 0 for 32-bit pixels (blue, green, red, ignored), else 8-bit with a
 * palette.  flags: OGFILE_ASK_IN_DIALOG, OGFILE_OVERWRITE or 0.  parent: the owner of the codec
 * choice (unused here: the choice comes from the user profile).  Null after telling the
 * callback why (kind 2), or with kind 3 and no text when the user declined to overwrite. */
ZUVO_EXPORT(OLM) OGFile *OGFileCreate(void *parent, const char *name, uint32_t frame_count,
                                      uint32_t rate_numerator, uint32_t rate_denominator,
                                      int32_t width, int32_t height, int32_t pitch,
                                      MessageCallback callback, uint32_t flags, uint32_t format);
/* Appends the next frame: pixels top row first, rows pitch pixels apart; palette: 768 bytes of
 * red, green, blue for 8-bit frames (null keeps the last one). */
ZUVO_EXPORT(OLM) void OGFilePut(OGFile *ogfile, const uint8_t *pixels, const uint8_t *palette);
/* AVI: the number of sound bytes (PCM of rate samples per second, bits per sample and
 * channels) to hand to OGFilePutSound now; the first call fixes the track's format.  0 for
 * other outputs. */
ZUVO_EXPORT(OLM) uint32_t OGFilePutSoundAmount(OGFile *ogfile, uint32_t rate, uint32_t bits,
                                               uint32_t channels);
/* AVI: appends bytes of sound; called once per frame, also with 0 bytes.  Else nothing. */
ZUVO_EXPORT(OLM) void OGFilePutSound(OGFile *ogfile, const void *buffer, uint32_t bytes);
/* Finishes the output, frees the record and returns the size in bytes of what it wrote: the
 * FLIC or AVI file, 0 when it could not be written (reported, kind 2); the stills written
 * (how many could not be is reported, kind 2). */
ZUVO_EXPORT(OLM) uint64_t OGFileClose(OGFile *ogfile);

#ifdef __cplusplus
}
#endif

#endif
