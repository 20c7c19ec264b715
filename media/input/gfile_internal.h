/* Inside the generic input: the reader seams, the probe steps and the helpers that opening,
 * lists and the readers share.  Internal to olmutil. */
#ifndef ZUVO_MEDIA_INPUT_GFILE_INTERNAL_H
#define ZUVO_MEDIA_INPUT_GFILE_INTERNAL_H

#include <stdint.h>

#include "media/input/gfile.h"
#include "media/input/input_formats.h"

/* Rate of stills, sound-only inputs, and of readers whose file gives a rate of 0. */
#define GFILE_DEFAULT_RATE 15u
/* Largest scaled or window side; larger sizes are refused. */
#define GFILE_MAX_SIDE 65536u
/* Default last frame of the range, and of a list entry or sequence. */
#define GFILE_LAST_FRAME 0xFFFFFFu
#define GFILE_LIST_LAST 0x3FFFFFFF
/* Lists gathered inside lists, at most. */
#define GFILE_MAX_NESTING 8

/* GFileOpen's arguments in order, and the lists whose gathering opens this input. */
typedef struct GFileOpenArgs {
  const char *name;
  uint32_t flags;
  int32_t rates[4]; /* playback numerator, denominator, output numerator, denominator */
  int32_t width, height, x_offset, y_offset, window_width, window_height;
  int32_t first_frame, last_frame;
  uint32_t interval, first_colour, colour_count;
  int32_t reserved_colours;
  uint32_t static_colour_mode, dither_mode;
  const char *palette_file, *status_text;
  MessageCallback callback;
  uint32_t depth; /* 0 for an input opened by a caller */
  /* The probes take no looks at the files (file_peek.h): each runs its reader, as tests and
   * fuzz targets of the readers' own refusals want. */
  bool without_looks;
} GFileOpenArgs;
GFile *GFileOpenWith(const GFileOpenArgs *args);

/* The name being probed and the arguments that the generic input's openers look at. */
struct GFileProbeInput : InputProbeInput {
  uint32_t flags;
  int32_t playback_num, playback_den;
};

/* Filter values of GFileGet. */
typedef struct GFileFilters {
  uint32_t median, soften, level;
  int32_t brightness;
  float gamma;
  uint32_t black;
} GFileFilters;
extern const GFileFilters GFileNeutralFilters;

/* What a reader's read reports. */
#define GFILE_READ_CHANGED 1 /* the source palette changed (or frames were skipped) */

/* One reader kind: its type code and how it lets go of the record's reader fields.  close
 * frees the reader and its frame memory; rewind goes back to the first frame (null: the
 * frame side repositions it).  read takes the next source frame into the frame fields
 * (GFileSetFrame) and returns GFILE_READ_CHANGED or 0; a frame it cannot read leaves the
 * line pointer null, and the previous output frame stands.  A reader not built yet has
 * probes that find nothing. */
typedef struct GFileReaderOps {
  uint32_t type;
  void (*close)(GFile *g);
  void (*rewind)(GFile *g);
  int (*read)(GFile *g, const GFileFilters *f);
} GFileReaderOps;

extern const GFileReaderOps GFileZuvoReader;
extern const GFileReaderOps GFileVantorReader;
extern const GFileReaderOps GFileRawbReader;
extern const GFileReaderOps GFileAviReader;
extern const GFileReaderOps GFileStillReader;
extern const GFileReaderOps GFileFlicReader;
extern const GFileReaderOps GFileQuickTimeReader;
extern const GFileReaderOps GFileRlaReader;
extern const GFileReaderOps GFileSoundReader;
extern const GFileReaderOps GFileListReader;

/* The reader of a type code (codes below GFILE_TYPE_AVI: stills), found in the table of input
 * formats (input_formats.h); null for none. */
const GFileReaderOps *GFileReaderOf(uint32_t type);

/* The generic input's openers, in the table's order. */
InputProbeResult GFileProbeList(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeNamedFile(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeWave(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeFlic(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeVantor(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeZuvo(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeAppended(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeRla(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeBmp(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbePcx(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeTga(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeQuickTimeAlpha(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbePng(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeAvi(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeTiff(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeJpeg(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeQuickTime(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeGif(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeSound(GFile *g, const GFileProbeInput *in);
InputProbeResult GFileProbeRawb(GFile *g, const GFileProbeInput *in);

/* A RAWB file's header: "RAWB", frame count, width, height and a rate value (little-endian
 * u32); the RAWB reader's check of it (the magic and both sides in range). */
#define GFILE_RAWB_HEADER_BYTES 20u
int GFileRawbHeaderFits(const uint8_t *header);

/* Movies inside a program file opened by descriptor (fd at the movie's first byte), for the
 * appended-movie probe: fill the record like the named probes.  Nonzero when opened. */
int GFileOpenVantorAt(GFile *g, int fd);
int GFileOpenZuvoAt(GFile *g, int fd);

/* Name helpers.  GFileExists tells whether a file of that name opens for reading. */
int GFileExists(const char *name);
/* GFileExists and olmfilesize of a name that a probe tries, from the look at it where that
 * tells. */
int GFileProbeExists(const GFileProbeInput *in, const char *name);
uint64_t GFileProbeSize(const GFileProbeInput *in, const char *name);
/* The extension of name equals ext (".xyz"), in any case. */
int GFileExtensionIs(const char *name, const char *ext);
/* Copies text into a field of size bytes; 0 (and nothing copied) when it does not fit. */
int GFileCopyName(char *field, uint32_t size, const char *text);

/* Sets the type code and type name. */
void GFileSetType(GFile *g, uint32_t type, const char *type_name);
/* Source rate from a pair (0 in either: the default rate), reduced. */
void GFileSetSourceRate(GFile *g, uint32_t num, uint32_t den);
/* Source rate from a frame time as FLIC and Vantor files give it: minus the period in
 * 1/100000 s when negative, milliseconds when positive, no rate (the default) when 0. */
void GFileSetFrameTime(GFile *g, int32_t time);

/* Lists and sequences.  GFileListNext puts the next entry into name (GFILE_ENTRY_SIZE bytes)
 * with its first and last frame: 1 when it came from a number sequence or a repeat, 0 for
 * an entry of the list (an empty name ends the pass), -1 for a list line that cannot be an
 * entry (the name holds the line). */
int GFileListNext(char *name, GFile *g, int32_t *first, int32_t *last);
/* The further plays (/L) still due of the plain entry just delivered; taking them lowers
 * repeat_count by as many. */
uint32_t GFileListFurtherPlays(const GFile *g);
/* Gathers the list's entries into the record (step of GFileOpen): 1 done, 0 the open fails.
 * depth: the lists being gathered around the list's own open. */
int GFileGatherList(GFile *g, uint32_t depth);
/* Clears the sequence and repeat state, and sets the list file back to its start. */
void GFileListRewind(GFile *g);

/* GFileOpen's common tail from the frame range on: 1 done, 0 refused (reported). */
typedef struct GFileTailArgs {
  int32_t x_offset, y_offset, window_width, window_height, first_frame, last_frame;
  uint32_t flags;
} GFileTailArgs;
int GFileCommonTail(GFile *g, const GFileTailArgs *args);

/* The size and placement rules, as pure functions. */
/* Scaled size of a w x h source from the width and height arguments and the halving flags;
 * 0 when a side would exceed GFILE_MAX_SIDE. */
int GFileScaledSize(int32_t width_arg, int32_t height_arg, uint32_t flags, uint32_t w, uint32_t h,
                    uint32_t *out_w, uint32_t *out_h);
/* Placement of a picture of size `picture` at offset in a window of size `window` along one
 * axis. */
typedef struct GFilePlacement {
  uint32_t crop;
  uint32_t visible;
  uint32_t far_margin;   /* right or bottom */
  int32_t near_margin;   /* left or top: 0 or negative */
} GFilePlacement;
GFilePlacement GFilePlace(int32_t offset, uint32_t window, uint32_t picture);
/* Places a w x h picture in the record's window at its offsets (both axes: the crops, visible
 * sizes and margins); 1 when any of them changed. */
int GFileSetPlacement(GFile *g, uint32_t w, uint32_t h);

/* The frame side. */

/* Points the frame fields at a frame whose top row starts at top (pitch bytes from one row to
 * the next, negative for bottom-up images) in depth 8, 16, 24 or 32: frame base, source pitch,
 * line depth, and the line pointer at the crop. */
void GFileSetFrame(GFile *g, uint8_t *top, int32_t pitch, uint32_t depth);
/* Copies count RGBQUAD entries into the source palette; 1 when any byte changed. */
int GFileTakePalette(GFile *g, const uint8_t *quads, uint32_t count);
/* Copies a red, green, blue palette of count entries into the source palette; 1 when changed. */
int GFileTakeRgbPalette(GFile *g, const uint8_t *rgb, uint32_t count);

/* The readers whose failures the frame side reports, each once per process. */
typedef enum GFileGuard {
  GFILE_GUARD_VANTOR = 0,
  GFILE_GUARD_VANTOR_SKIP,
  GFILE_GUARD_ZUVO,
  GFILE_GUARD_ZUVO_SKIP,
  GFILE_GUARD_RLA,
  GFILE_GUARD_AVI,
  GFILE_GUARD_QUICKTIME,
  GFILE_GUARD_STILL,
  GFILE_GUARD_COUNT
} GFileGuard;
/* A reader failed: its warning the first time per process (kind 4), then the notice. */
void GFileReadFailed(GFile *g, GFileGuard guard);
/* "Skipping frame %li..." for skipped frame i (0-based) of the frames before the range. */
void GFileSkipMessage(GFile *g, uint32_t i);
/* On the first read after an open or a rewind, passes over the frames before the range through
 * pass, each after its skipping message; GFILE_READ_CHANGED when it passed any, else 0. */
int GFileSkipFrames(GFile *g, void (*pass)(GFile *g));

/* Reads one source frame and runs the filter chain; GFILE_READ_CHANGED when the palette
 * changed. */
int GFileReadSourceFrame(GFile *g, const GFileFilters *f);
/* Reads as many source frames as the next output frame needs; GFILE_READ_CHANGED when any
 * palette changed. */
int GFileNextFrame(GFile *g, const GFileFilters *f);
/* True when the source frame read next (within GFileNextFrame) is the one its output frame
 * shows, not one dropped before it. */
bool GFileReadShown(const GFile *g);
/* The filter chain over the current source frame of size w x h, scaled to out_w x out_h (at
 * most the scaled size); the frame fields then describe its result.  Without memory for its
 * work the frame is missing (line pointer null), and the callback is told. */
void GFileFilterChain(GFile *g, const GFileFilters *f, uint32_t w, uint32_t h, uint32_t out_w,
                      uint32_t out_h);
/* Direct frames (gfile_direct.cpp).  The bytes of the output frame. */
uint64_t GFileOutputBytes(const GFile *g);
/* Offers the reader of r (g itself, or the list g's member) to decode its next frame of source
 * width x height as 32-bit pixels with the output's pitch for the true-colour output of g, when
 * the frame fills the visible part unchanged (no scaling, cropping or filter step) and g's
 * output exists: r's direct frame is the visible part of g's spare output, its sure place that
 * of the output itself, for a decode that can no longer fail before it writes a row.  Without
 * an offer both are null. */
void GFileOfferDirect(GFile *g, GFile *r, const GFileFilters *f);
/* After the read: a frame decoded into the spare output becomes the output (the old output the
 * spare), and one that is the output already (shown again) stands; true when the output holds
 * the frame and nothing is to be converted. */
bool GFileTakeDirectFrame(GFile *g);
/* Zeroes the output frame and the spare one, window height rows each. */
void GFileClearOutput(GFile *g);
/* True when the filter chain leaves a frame of w x h scaled to out_w x out_h as it is. */
bool GFileChainPasses(const GFile *g, const GFileFilters *f, uint32_t w, uint32_t h,
                      uint32_t out_w, uint32_t out_h);
/* Zeroed memory of bytes (utilmalloc; utilfree frees it); null when it runs out or bytes does
 * not fit the allocator. */
void *GFileAllocZero(uint64_t bytes);
/* a x b / c in 128-bit arithmetic, saturated to 64 bits; 0 when c is 0. */
uint64_t GFileMulDiv(uint64_t a, uint64_t b, uint64_t c);

/* 8-bit output. */
/* (a - b)^2 at a x 64 + b for 6-bit a and b; built on first use. */
const uint16_t *GFileSquares(void);
/* Writes the 20 static colours into entries 0-9 and 246-255. */
void GFileStaticColours(uint8_t *palette);
/* The output palette entry of the analysed range nearest to an 18-bit colour. */
uint32_t GFileNearestEntry(const GFile *g, uint32_t index);
/* Line conversion into the output frame: n pixels of a source line at src into dst. */
typedef void (*GFileLineConverter)(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n);
/* 32-bit output from lines of the record's line depth, alpha kept when it is wanted. */
GFileLineConverter GFileTrueColourConverter(const GFile *g);
/* 8-bit output: the source's indices as they are, or through the remap table. */
void GFileCopyIndices(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n);
void GFileRemapIndices(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n);
/* 8-bit output of 16-, 24- or 32-bit lines through the colour cache. */
GFileLineConverter GFileCacheConverter(const GFile *g);
/* Makes the remap table (frees the colour cache), rebuilt when changed or new. */
void GFilePrepareRemap(GFile *g, int changed);
/* Makes the colour cache (frees the remap table), cleared when changed. */
void GFilePrepareCache(GFile *g, int changed);
/* Searches the cache's entry of an 18-bit colour not searched since the last clearing, keeps
 * it and returns it. */
uint8_t GFileFillCache(const GFile *g, uint32_t index);
/* Frees the colour cache; none is ignored. */
void GFileReleaseCache(GFile *g);
/* The palette analysis of an output frame when it is due: GFILE_READ_CHANGED when the analysed
 * range changed, 0, or -1 when the twin cannot be opened or the caller cancelled. */
int GFileAnalyse(GFile *g, const GFileFilters *f);
/* An analysis' colour counts: the 18-bit histogram, and each colour whose count left 0, once.
 * The record's histogram field points at the histogram. */
typedef struct GFileColourCounts {
  uint64_t histogram[1u << 18];
  uint32_t counted_count;
  uint32_t counted[1u << 18];
} GFileColourCounts;
/* Adds the visible pixels of the current frame, and the window's margins as black, to the
 * counts. */
void GFileCountColours(const GFile *g, GFileColourCounts *counts);
/* Fits the entries [first, first + count) of palette, less low reserved entries at the start
 * and high at the end, to the histogram (changed: the reserved entries' own colours are
 * dropped from it), placing the new colours where usage (256 counts) changes least.  Returns
 * the colours made; 0 when the histogram is empty (the palette unchanged).  counted, when
 * given, holds every colour whose count is not 0, each once (counted_count of them), and
 * spares the search of all 2^18 counts. */
uint32_t ReducePalette(uint8_t *palette, uint64_t *histogram, uint32_t first, uint32_t count,
                       uint32_t low, uint32_t high, const uint32_t *usage, MessageCallback callback,
                       const uint32_t *counted = nullptr, uint32_t counted_count = 0);

/* Lists: opens entry as a member of the list g, with its first and last frame; depth as in
 * GFileOpenArgs. */
GFile *GFileOpenListMember(GFile *g, const char *entry, int32_t first, int32_t last,
                           uint32_t depth);

#endif
