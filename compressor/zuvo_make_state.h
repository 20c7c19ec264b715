/* The compressor's state record and its per-track records, shared by the file writer, the
 * frame input and the frame compression.  Internal to zuvomake (C++ only). */
#ifndef ZUVO_COMPRESSOR_MAKE_STATE_H
#define ZUVO_COMPRESSOR_MAKE_STATE_H

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvomake.h"

struct OLMFile;
struct ZuvoSoundEncoder;

enum { ZUVO_MAKE_WINDOW_MAX = 64 };
constexpr uint32_t ZUVO_MAKE_GREY = ZUVO_FRAME_GREY;
constexpr uint32_t ZUVO_MAKE_ALPHA = ZUVO_FRAME_ALPHA;

struct ZuvoMakeTrack {
  uint32_t id;
  uint32_t rate;
  uint32_t bits;
  uint32_t channels;
  uint64_t pcm_bytes_taken;        /* running compression ratio: PCM bytes taken ... */
  uint64_t encoded_bytes_produced; /* ... against encoded bytes produced (start 45 and 10) */
  uint32_t format;                 /* the track's format word in the file */
  uint32_t largest_decoded;        /* largest decoded count of any packet */
  uint32_t lead_bytes;             /* 0.75 s of 16-bit sound */
  uint32_t byte_rate;              /* 16-bit bytes per second */
  uint64_t bytes_left;             /* sound still to be packed for the whole movie */
  uint64_t bytes_emitted;          /* decoded bytes packed so far */
  uint32_t quality_level;
  ZuvoSoundEncoder *encoder;
  uint32_t silence_left; /* used by the sound-track rewriting */
  void *user_data;
  void *user_data2;          /* used by the sound-track rewriting */
  ZuvoSoundCallback read2;   /* used by the sound-track rewriting */
  ZuvoSoundCallback read;
};

struct ZuvoMakeState {
  /* Public head (ZuvoMakeStateHead). */
  uint32_t error_flag;
  uint32_t frame_count;
  uint32_t frames_written;
  uint32_t bytes_written;
  int32_t current_frame;

  char output_name[256];
  char temp_name[256];
  uint32_t width, height;
  uint32_t rate_numerator, rate_denominator;
  uint32_t flags; /* ZUVO_MAKE_GREY, ZUVO_MAKE_ALPHA */
  uint32_t *frame_index;  /* frame count + 1 entries, as they will be written */
  uint32_t *frame_errors; /* frame count + 1: sum of the four plane errors per frame */
  int32_t source_pitch;
  uint32_t window_length; /* 2..64 */
  uint32_t padded_width, padded_height;               /* Y and alpha planes */
  uint32_t padded_chroma_width, padded_chroma_height; /* Cr and Cb planes */
  ZuvoMakeTrack *tracks;
  uint32_t track_count;
  uint32_t key_interval; /* 0 for none */
  int32_t key_countdown;
  uint32_t display_option;
  OLMFile *file;
  uint32_t window_targets[ZUVO_MAKE_WINDOW_MAX];
  uint32_t window_maxima[ZUVO_MAKE_WINDOW_MAX];
  uint32_t window_keys[ZUVO_MAKE_WINDOW_MAX];
  uint32_t window_complexity[ZUVO_MAKE_WINDOW_MAX]; /* of each queued frame, measured as it came in */
  uint32_t *next_target, *next_maximum;
  int32_t balance;
  uint32_t *next_key;
  uint32_t window_fill;
  uint8_t *window_planes[4][ZUVO_MAKE_WINDOW_MAX]; /* [Y, Cr, Cb, alpha][slot] */
  uint8_t *previous_planes[4];
  uint32_t (*band_histograms)[4][257]; /* the measure's histograms of each conversion band, or null */
  /* What the frame compression works on: the flags and padded sizes again, the worker count,
   * the two reference sets and which is current, the coded-plane buffers, the four cost
   * models (Y, Cr, Cb, alpha) and the status route. */
  ZuvoFrameState frame;
  uint32_t largest_frame;
  uint32_t cancel_flag;
  ZuvoStatusCallback status;
  uint32_t rewrite_size;
  uint32_t rewrite_time;
  /* The writer lock: every access to the file, and to the index and counters that a rewrite
   * writes, happens while holding it.  Frame writing waits for it; a rewrite tries for 250 ms
   * and then gives up. */
  std::mutex *writer_lock;
  /* The first file offset that a frame record may not reach (the format's 32-bit offsets). */
  uint64_t file_limit;
};

static_assert(offsetof(ZuvoMakeState, error_flag) == offsetof(ZuvoMakeStateHead, error_flag));
static_assert(offsetof(ZuvoMakeState, frame_count) == offsetof(ZuvoMakeStateHead, frame_count));
static_assert(offsetof(ZuvoMakeState, frames_written) == offsetof(ZuvoMakeStateHead, frames_written));
static_assert(offsetof(ZuvoMakeState, bytes_written) == offsetof(ZuvoMakeStateHead, bytes_written));
static_assert(offsetof(ZuvoMakeState, current_frame) == offsetof(ZuvoMakeStateHead, current_frame));

/* The file writer (zuvo_make.cpp). */
/* Sets the current frame and makes a progress call; returns the callback's answer (0 without
 * one) and sets the cancel flag on a nonzero answer. */
int ZuvoMakeStatus(ZuvoMakeState *state, int32_t frame, const char *text);
/* Reports an error through the status callback, when there is one. */
void ZuvoMakeError(ZuvoMakeState *state, const char *text);
/* Rewrites header words 4..12, the track arrays and the index; the caller holds the lock.
 * Returns 0 when a write failed. */
int ZuvoMakeRewriteLocked(ZuvoMakeState *state);
/* Takes the writer lock within 250 ms and rewrites: 1 done, 0 given up. */
int ZuvoMakeRewriteHeader(ZuvoMakeState *state);
/* Marks the compression as failed: sets the error flag and reports text once. */
void ZuvoMakeFail(ZuvoMakeState *state, const char *text);
/* The sound bytes of n frame periods at byte_rate, rounded down: the product passes 64 bits for a
 * slow rate of a long movie, and the result stops at 2^63 - 1. */
inline uint64_t ZuvoSoundBytesOfFrames(uint32_t byte_rate, uint64_t n, uint32_t numerator, uint32_t denominator) {
  const unsigned __int128 bytes = (unsigned __int128)byte_rate * n * denominator / numerator;
  return bytes > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : uint64_t(bytes);
}
/* Fills a track record from its description for a movie of frame_count frames at the rate
 * numerator / denominator and opens its sound encoder; 0 when the encoder cannot be opened. */
int ZuvoMakeSetupTrack(const ZuvoTrackDesc *description, ZuvoMakeTrack *record, uint32_t frame_count,
                       uint32_t numerator, uint32_t denominator);

/* The sound-track rewriting (zuvo_mix.cpp). */
/* Read callback of a replaced or added track, whose user data is its own record: first the
 * record's silence still to be served (zero bytes), then what the caller's callback (the
 * record's second callback and user data) delivers for the rest. */
uint32_t ZuvoMixReadSound(void *who, void *track, void *buffer, uint32_t bytes_wanted);

/* The frame input and rate control (zuvo_make_frames.cpp). */
void ZuvoMakeConvertPixels(uint8_t *y, uint8_t *cr, uint8_t *cb, uint8_t *alpha, const uint8_t *pixels,
                           int32_t source_pitch, uint32_t width, uint32_t height);
/* The same in bands of rows on the caller and workers - 1 threads of the pool. */
void ZuvoMakeConvertPixelsOn(ZuvoWorkerPool *pool, uint32_t workers, uint8_t *y, uint8_t *cr, uint8_t *cb,
                             uint8_t *alpha, const uint8_t *pixels, int32_t source_pitch, uint32_t width,
                             uint32_t height);
uint32_t ZuvoPlaneEntropy(uint32_t byte_count, const uint8_t *plane);
uint32_t ZuvoChangeEntropy(const uint8_t *plane, uint32_t byte_count, const uint8_t *previous, uint32_t threshold);
/* The complexity of the frame queued in the slot, whose key flag is set: 1.5 x the entropy of
 * its planes for a key frame, else the entropy of what changed since the frame before. */
uint32_t ZuvoMakeFrameComplexity(ZuvoMakeState *state, uint32_t slot);
/* The number of bands that a frame of height rows is converted in. */
uint32_t ZuvoMakeConvertBands(uint32_t height);
/* Converts the pixels into the slot's planes (as ZuvoMakeConvertPixelsOn) and gives the
 * frame's complexity (as ZuvoMakeFrameComplexity), in one run of bands on the workers, each band
 * counting into its set of band_histograms; without those, the two steps one after the other. */
uint32_t ZuvoMakeConvertAndMeasure(ZuvoMakeState *state, uint32_t slot, const uint8_t *pixels);
void ZuvoUpdateCostModel(ZuvoCostModel *model);
/* Writes one sound packet of the track for frame k at the file's position. */
void ZuvoMakeSoundPacket(OLMFile *file, ZuvoMakeTrack *track, uint32_t k, uint32_t numerator,
                         uint32_t denominator, void *who);
/* 1 when every packet of a set-up track can carry its frame's sound whole at this rate, 0 when a
 * frame lasts so long that its sound passes what a packet may yield. */
int ZuvoMakeFrameSoundFits(const ZuvoMakeTrack *track, uint32_t numerator, uint32_t denominator);
/* Compresses the oldest queued frame (all 0) or every queued frame (all 1). */
void ZuvoMakeCompressFrames(ZuvoMakeState *state, int all);
/* Seeds the four cost models. */
void ZuvoMakeSeedCostModels(ZuvoMakeState *state);

/* The processor count that frame compression uses (1..32). */
uint32_t ZuvoMakeWorkers(void);

#endif
