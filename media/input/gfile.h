/* The generic input: one record over every input the tools read (movies, stills, numbered
 * still sequences, list files, sound-only files, raw frame files).
 *
 * GFileOpen probes the input's type in a fixed order, opens the matching reader and fixes the
 * frame range, the output size and its placement in the output window, the playback and
 * output frame rates and the palette settings.  The record is public: callers read the sizes,
 * rates, counts, type, and the output frame with its pitch and palette straight from it.
 * GFileReset rewinds to the first frame of the range; GFileClose frees the record and
 * everything it holds.  GFileCommandLine turns the input switches of a command line into
 * GFileOpen's arguments.
 *
 * Numbers are 32-bit unless stated; pointers are native.  The head of the record, up to the
 * requested size, holds no pointer and keeps its byte offsets (pinned below).  One thread at a
 * time per record.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_INPUT_GFILE_H
#define ZUVO_MEDIA_INPUT_GFILE_H

#include <stddef.h>
#include <stdint.h>

#include "media/olm_message.h"
#include "platform/export.h"
#include "platform/imagekit/imagekit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the text fields (the terminating zero included). */
#define GFILE_NAME_SIZE 128
#define GFILE_STATUS_SIZE 32
#define GFILE_ENTRY_SIZE 256

/* Type codes (the type field); codes below GFILE_TYPE_AVI are stills of the image kit. */
enum {
  GFILE_TYPE_BMP = 3,
  GFILE_TYPE_GIF = 4,
  GFILE_TYPE_TIFF = 5,
  GFILE_TYPE_JPEG = 6,
  GFILE_TYPE_TGA = 7,
  GFILE_TYPE_PNG = 8,
  GFILE_TYPE_PCX = 9,
  GFILE_TYPE_AVI = 0x20,
  GFILE_TYPE_QUICKTIME = 0x21,
  GFILE_TYPE_FLIC = 0x80,
  GFILE_TYPE_VANTOR = 0x81,
  GFILE_TYPE_RAWB = 0x82,
  GFILE_TYPE_ZUVO = 0x83,
  GFILE_TYPE_RLA = 0x84,
  GFILE_TYPE_LIST = 0x100,
  GFILE_TYPE_SOUND = 0x200
};

/* The flags word (GFileOpen's second argument).  Bits 0-2: 0 for 32-bit output, 1..7 for
 * 8-bit output with palette mode (value - 1). */
#define GFILE_PALETTE_BITS 0x7u
#define GFILE_ALPHA 0x100u          /* keep alpha; QuickTime is probed ahead of PNG */
#define GFILE_HALF_HEIGHT 0x200u
#define GFILE_HALF_WIDTH 0x400u
#define GFILE_FIELD_FIRST 0x800u    /* keep the first field */
#define GFILE_FIELD_SECOND 0x1000u  /* keep the second field; wins over the first */
#define GFILE_FIELD_BLEND 0x2000u   /* blend the fields */
#define GFILE_KERNEL_TRIANGLE 0x4000u
#define GFILE_KERNEL_BOX 0x8000u    /* when the triangle bit is clear */

struct BITMAPINFOHEADER;
struct FlicFile;
struct GFile;
struct OLMFile;
struct QTFile;
struct RGBQUAD;
struct RLAFile;
struct Scaler;
struct Vant;
struct ZuvoVideo;
struct AVISTREAM;
struct GETFRAME;

/* The image kit's loaders of a still, without and with an 8-bit alpha image. */
typedef int (*GFileStillLoader)(const char *name, struct imagedesc *image);
typedef int (*GFileAlphaLoader)(const char *name, struct imagedesc *image, struct imagedesc *alpha);

typedef struct GFile {
  /* The pointer-free head. */
  char name[GFILE_NAME_SIZE];      /* 0x000 the name as finally opened */
  char type_name[GFILE_NAME_SIZE]; /* 0x080 text naming the input type */
  uint32_t true_colour;            /* 0x100 1: 32-bit output; 0: 8-bit output with a palette */
  uint32_t alpha_wanted;           /* 0x104 the flags' 0x100 */
  uint32_t type;                   /* 0x108 type code */
  uint32_t window_width;           /* 0x10C size of the output frame */
  uint32_t window_height;
  uint32_t source_width;           /* 0x114 picture size of the input (a list: largest scaled member) */
  uint32_t source_height;
  uint32_t has_sound;              /* 0x11C */
  uint32_t has_alpha;              /* 0x120 */
  uint32_t open_flags;             /* 0x124 flags rebuilt for list members and the analysis twin */
  int32_t frame_period;            /* 0x128 minus the output frame period in 1/100000 s */
  uint32_t output_rate_num;        /* 0x12C reduced */
  uint32_t output_rate_den;
  uint32_t playback_rate_num;      /* 0x134 the rate at which source frames are taken to run */
  uint32_t playback_rate_den;
  uint32_t source_rate_num;        /* 0x13C */
  uint32_t source_rate_den;
  uint32_t frame_count;            /* 0x144 source frames inside the range */
  uint32_t frames_read;            /* 0x148 */
  uint32_t output_frame_count;     /* 0x14C frames the frame side delivers, at least 1 */
  uint32_t frames_delivered;       /* 0x150 */
  uint32_t scaled_width;           /* 0x154 size of a source frame after scaling */
  uint32_t scaled_height;
  int32_t requested_width;         /* 0x15C the width and height arguments as given */
  int32_t requested_height;

  struct Scaler *scalers[2];       /* the filter chain's two scalers */
  uint32_t kernel;                 /* 0 cubic, 1 triangle, 2 box */
  uint32_t *work[2];               /* the filter chain's two 32-bit work frames */
  uint8_t *frame_base;             /* first pixel of the current source frame */
  uint32_t bits_per_pixel;         /* depth of the input's frames; 32 once they are scaled */
  uint32_t line_depth;             /* depth of the lines that the conversion reads */
  uint32_t source_depth;           /* bits_per_pixel before scaling forced 32 */
  uint8_t *output;                 /* the output frame */
  uint32_t output_pitch;           /* window width rounded up to 4; times 4 once a 32-bit buffer exists */
  uint32_t frame_bytes;            /* data size of the current source frame */
  uint64_t file_size;              /* a list: the sum over its members */
  uint32_t frames_in_file;         /* source frames before the range */
  uint8_t output_palette[768];     /* red, green, blue */
  uint32_t finished;
  uint32_t crop_x, crop_y;         /* first column and row of the scaled frame in the window */
  int32_t x_offset, y_offset;      /* the offset arguments */
  uint32_t visible_width, visible_height;
  uint32_t right_margin, bottom_margin;
  int32_t left_margin, top_margin; /* minus the window columns and rows left of and above the picture */
  uint32_t palette_analysed;
  uint8_t source_palette[768];     /* palette of the current 8-bit source frame */
  uint8_t *remap;                  /* 256 bytes: source index to output index */
  uint16_t *colour_cache;          /* 2^18 entries */
  uint32_t frame_held;
  struct FlicFile *flic;
  uint8_t *frame_buffer;           /* the 8-bit frame of a FLIC, Vantor, RAWB or sound-only input */
  struct Vant *vant;
  uint32_t frames_until_analysis;
  MessageCallback callback;
  uint32_t first_frame_index;      /* 0-based first source frame of the range */
  uint32_t track_formats[7];       /* sound track format words of a Vantor or Zuvo input */
  struct GFile *twin;              /* the palette analysis reads from it */
  struct OLMFile *raw_file;        /* RAWB */
  uint8_t *line_pointer;           /* first visible pixel of the current source frame */
  int32_t source_pitch;            /* negative for bottom-up images */
  uint32_t first_index;            /* first palette entry that the analysis fills */
  uint32_t colour_count;           /* entries that the analysis fills */
  uint32_t palette_mode;
  uint32_t dither_mode;            /* 0 automatic, 1 always, else never */
  uint32_t analysis_interval;      /* frames per analysis; 32,000 or more: once */
  uint32_t static_colour_mode;
  char palette_file[GFILE_NAME_SIZE]; /* input whose colours make the palette (empty: the input) */
  char status_text[GFILE_STATUS_SIZE]; /* first word of the progress text */
  uint32_t fixed_palette_analysis; /* set by the caller only */
  uint64_t *histogram;              /* 2^18 colour counts during an analysis */
  uint32_t first_read_done;
  struct OLMFile *list_file;
  struct GFile *member;            /* the list entry being read */
  char number_pattern[GFILE_NAME_SIZE]; /* a name with '?' placeholders being enumerated */
  uint32_t next_number;
  uint32_t end_number;             /* last number + 1; 0: no sequence */
  uint32_t reverse_sum;            /* first + last of a sequence that counts down, else 0 */
  uint32_t reserved1[4];
  const struct RGBQUAD *source_palette_pointer; /* the reader's palette of the current frame */
  struct AVISTREAM *avi_stream;
  int32_t avi_start;
  uint32_t avi_sound_bytes_per_frame;
  const struct BITMAPINFOHEADER *avi_frame; /* header of the last decompressed frame */
  struct GETFRAME *avi_getter;
  GFileStillLoader still_loader;
  GFileAlphaLoader alpha_loader;   /* null unless the still has alpha */
  struct imagedesc *images[2];     /* the image and alpha image below */
  uint32_t *combined_still;        /* the 32-bit still with its alpha */
  struct QTFile *quicktime;
  uint32_t field_mode;             /* 0 none, 1 first field, 2 second field, plus 8 to blend */
  uint32_t twin_reads_palette_file;
  uint32_t reserved_colours;       /* at most (colour count + 1) / 2 */
  uint32_t reserve_toggle;
  uint32_t first_colour;           /* the palette arguments as given (clamped to 256 entries) */
  uint32_t colour_count_argument;
  int32_t program_file;            /* descriptor of a program file with an appended movie, or -1 */
  uint32_t movie_offset;           /* offset of the appended movie in it */
  struct ZuvoVideo *zuvo;
  uint32_t *zuvo_frame;
  uint32_t track_ids[8];           /* sound track ids of a Zuvo input */
  struct RLAFile *rla;
  uint32_t *rla_frame;
  int32_t repeat_count;            /* further plays of the remembered list entry */
  char remembered_entry[GFILE_ENTRY_SIZE];
  uint32_t remembered_first, remembered_last;
  int32_t rate_arguments[4];       /* playback numerator, denominator, output numerator, denominator */
  imagedesc image;                 /* a still */
  imagedesc alpha_image;           /* a still's alpha channel */
  uint8_t *spare_output;           /* a second 32-bit output frame, for frames decoded into it */
  uint8_t *direct_frame;           /* where the reader may decode its next frame as 32-bit pixels */
  uint8_t *direct_sure;            /* where instead, when the decode cannot fail before its rows */
  int32_t direct_pitch;            /* bytes from one row of them to the next */
} GFile;

#define GFILE_HEAD_CHECK(field, offset) offsetof(GFile, field) == (offset)
#ifdef __cplusplus
#define GFILE_STATIC_ASSERT static_assert
#else
#define GFILE_STATIC_ASSERT _Static_assert
#endif
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(type_name, 0x080), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(true_colour, 0x100), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(type, 0x108), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(window_width, 0x10C), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(source_width, 0x114), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(has_sound, 0x11C), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(open_flags, 0x124), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(frame_period, 0x128), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(output_rate_num, 0x12C), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(playback_rate_num, 0x134), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(source_rate_num, 0x13C), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(frame_count, 0x144), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(output_frame_count, 0x14C), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(scaled_width, 0x154), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(requested_width, 0x15C), "GFile head");
GFILE_STATIC_ASSERT(GFILE_HEAD_CHECK(requested_height, 0x160), "GFile head");
#undef GFILE_HEAD_CHECK
#undef GFILE_STATIC_ASSERT

/* Opens an input.  flags: the flags word (GFILE_* above; bits 0-2 0 for 32-bit output, else
 * 8-bit output with palette mode value - 1).  Rates: frames per second as numerator and
 * denominator; 0 in either value of a pair takes the source's rate (playback: the rate the
 * source frames are taken to run at) or the playback rate (output).  width, height, in
 * pixels: 0 the source's; positive: that many; -1 keeps the aspect ratio from the other (both
 * -1: the source size); -2..-1000 that multiple of the source; below -1000 (-value - 1000) per
 * mille of it.  The offsets place the scaled frame's corner in the output window of
 * window_width x window_height pixels (0 x 0: the scaled size); offsets may be negative.
 * first_frame, last_frame: 1-based range, 0 for 1 and the end; negative values are refused.
 * interval: frames per palette analysis, 0 for 0x10000, 32,000 or more for one.  first_colour,
 * colour_count: the palette entries the analysis fills, kept inside 256; reserved_colours of
 * them keep the previous colours at each analysis (at most half the count).  static colour
 * mode 1 keeps the 20 static colours in entries 0-9 and 246-255, 2 reserves none; dither mode
 * 0 automatic, 1 always, others never.  palette_file: an input whose colours make the palette,
 * or null.  A null status text gives "Processing".  Returns null after telling the callback
 * why (kind 2). */
ZUVO_EXPORT(OLM) GFile *GFileOpen(const char *name, uint32_t flags, int32_t playback_num,
                                  int32_t playback_den, int32_t output_num, int32_t output_den,
                                  int32_t width, int32_t height, int32_t x_offset, int32_t y_offset,
                                  int32_t window_width, int32_t window_height, int32_t first_frame,
                                  int32_t last_frame, uint32_t interval, uint32_t first_colour,
                                  uint32_t colour_count, int32_t reserved_colours,
                                  uint32_t static_colour_mode, uint32_t dither_mode,
                                  const char *palette_file, const char *status_text,
                                  MessageCallback callback);
/* Frees the record and everything it holds; null is ignored. */
ZUVO_EXPORT(OLM) void GFileClose(GFile *gfile);
/* Rewinds to the first frame of the range; null is ignored. */
ZUVO_EXPORT(OLM) void GFileReset(GFile *gfile);

/* Makes the next output frame in gfile->output (window_width x window_height pixels, rows
 * output_pitch bytes apart: 32-bit pixels, or 8-bit indices into output_palette) and returns
 * 1; 0 when the caller cancelled through the progress callback.
 * The filters, each neutral at the value given: median (0; nonzero: 3 x 3 median), soften (0;
 * low 16 bits horizontal, high 16 bits vertical, in 1/25600 of the size), level (0; values up
 * to it become 0, from 255 minus it 255; at most 128), brightness (100, percent), gamma (1.0),
 * black (0; pixels with red, green and blue all at most it become black). */
ZUVO_EXPORT(OLM) uint8_t GFileGet(GFile *gfile, uint32_t median, uint32_t soften, uint32_t level,
                                  int32_t brightness, float gamma, uint32_t black);

/* Reads frames ahead from twin (the analysis record) and fits the entries [first index, first
 * index + colour count) of palette (768 bytes, red, green, blue) to their colours, placing the
 * new colours where the previous output frame (output: window_width x window_height pixels of
 * one byte, rows pitch bytes apart, or null) changes least.  The margins, in pixels as in the
 * record (left and top 0 or negative), give the picture's place in that window.  The filter
 * values are GFileGet's.  Returns the frames analysed, 0x10000 once the twin delivered its
 * last frame, 0 when the caller cancelled (the palette then unchanged). */
ZUVO_EXPORT(OLM) uint32_t GFileBestPalette(GFile *twin, uint8_t *palette, const uint8_t *output,
                                           uint32_t window_width, uint32_t window_height,
                                           uint32_t pitch, int32_t left_margin, int32_t top_margin,
                                           int32_t right_margin, int32_t bottom_margin,
                                           uint32_t median, uint32_t soften, uint32_t level,
                                           int32_t brightness, float gamma, uint32_t black);

/* Reads the input switches out of line (changed in place; switches inside double quotes are
 * not read) into the values GFileOpen and the frame calls take.  A null pointer's switch is
 * neither read nor taken out.  palette_file holds GFILE_NAME_SIZE bytes. */
ZUVO_EXPORT(OLM) void GFileCommandLine(char *line, uint32_t *flags, int32_t *playback_num,
                                       int32_t *playback_den, int32_t *output_num,
                                       int32_t *output_den, int32_t *median, int32_t *soften,
                                       int32_t *level, int32_t *brightness, float *gamma,
                                       int32_t *black, int32_t *width, int32_t *height,
                                       int32_t *x_offset, int32_t *y_offset, int32_t *window_width,
                                       int32_t *window_height, int32_t *first_frame,
                                       int32_t *last_frame, uint32_t *interval,
                                       uint32_t *first_colour, uint32_t *colour_count,
                                       int32_t *reserved_colours, uint8_t *static_colour_mode,
                                       uint8_t *dither_mode, char *palette_file);

/* One-time start-up of the AVI library and of the image kit; later calls do nothing. */
ZUVO_EXPORT(OLM) void OLMAVIInit(void);
ZUVO_EXPORT(OLM) void OLMVICInit(void);

#ifdef __cplusplus
}
#endif

#endif
