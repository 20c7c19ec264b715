/* The compressor's exports and its file writer: the temporary file, the header, track arrays
 * and frame index, the writer lock, the look-ahead window queue and the rename at close. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "compressor/zuvo_make_state.h"
#include "compressor/zuvo_soundenc.h"
#include "compressor/zuvo_tempfile.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_format.h"
#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "util/olm_text.h"
#include "util/olmfile.h"

namespace {

// Worker count used by frame compression. It starts at 1, is set once from the CPU count capped at
// ZUVO_MAX_WORKERS, and ZuvoMakeSetMaxCPUs can override it for every compression at once.
std::atomic<uint32_t> processor_count{1};
std::atomic<bool> processor_count_read{false};

void ReadProcessorCount() {
  // exchange returns the old value, so only the first caller queries the CPU count and every later
  // caller returns at once.
  if (processor_count_read.exchange(true)) return;
  uint32_t n = zuvo_process_cpu_count();
  // A reported count of 0 keeps the default of 1. A machine with more CPUs than ZUVO_MAX_WORKERS
  // gets the cap.
  if (n != 0) processor_count = std::min<uint32_t>(n, ZUVO_MAX_WORKERS);
}

// Shown when the temporary file can't be created for any reason other than another writer holding
// it (see the ZUVO_TEMP_HELD case in ZuvoMake).
const char kCreateFailed[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) compressing to a read-only drive (like a CD-ROM),\n"
    "  2) compressing to a drive that is full (out of disk space), or\n"
    "  3) compressing multiple files to the same Zuvo output filename.";
const char kWriteFailed[] = "Zuvo couldn't write the temporary file (the disk may be full).";

/* Seeds of the cost trackers (all but the colour tracker): bounds and the observed bit
 * totals for Y, chroma and alpha. */
struct CostSeed {
  // lower and upper clamp the cost that ZuvoUpdateCostModel derives. The bits column chosen by the
  // plane seeds all four history slots of a tracker, each with 10 units.
  uint32_t lower, upper, bits_y, bits_chroma, bits_alpha;
};
// Indexed by tracker number. The colour tracker's entry supplies only its bounds, so its bits
// columns are never read.
const CostSeed kCostSeeds[8] = {
    {102, 1024, 17, 12, 13},  {76, 1024, 13, 10, 9},    {640, 2048, 0, 0, 0},
    {8192, 16384, 510, 550, 510}, {1024, 2560, 80, 90, 70}, {1152, 2816, 94, 98, 92},
    {947, 2816, 60, 65, 57},  {384, 1024, 35, 35, 31},
};

// Rounds up to a multiple of 8 for padded plane sizes, e.g. 641 becomes 648.
uint32_t RoundUp8(uint32_t v) { return (v + 7u) & ~7u; }
// Adds in 64 bits before truncating, e.g. 100 becomes 128. Every buffer of the grouped allocation
// is sized with it so each one starts 32-byte aligned.
uint32_t RoundUp32(uint64_t v) { return uint32_t((v + 31u) & ~uint64_t(31)); }

// With no callback, errors are silent. who is null for faults found before a state record exists.
void StatusError(ZuvoStatusCallback status, ZuvoMakeState *who, const char *text) {
  if (status) status(ZUVO_STATUS_ERROR, who, text);
}

/* Checks what ZuvoMake is given; returns the message of the first fault or null. */
const char *ValidateArguments(const char *output_name, int32_t source_pitch, uint32_t width, uint32_t height,
                              uint32_t frame_count, uint32_t mode, uint32_t rate_numerator,
                              uint32_t rate_denominator, uint32_t track_count, const ZuvoTrackDesc *tracks) {
  if (!output_name || !output_name[0]) return "No output file name was given.";
  if (strlen(output_name) > 251) return "The output file name is too long.";
  // Each dimension may be at most 65536.
  if (width == 0 || height == 0 || width > 0x10000 || height > 0x10000) return "The picture size is not valid.";
  // The coder's limit is checked on the padded width, the width the planes actually have.
  if (!ZuvoPlaneWidthCodable(RoundUp8(width))) return "The picture is too wide to compress.";
  // The pitch may be negative; the conversion multiplies row numbers by the signed pitch. Its
  // magnitude must cover 4 bytes per pixel, e.g. width 640 needs at least 2560.
  int64_t pitch = source_pitch < 0 ? -int64_t(source_pitch) : int64_t(source_pitch);
  if (pitch < int64_t(width) * 4) return "The source pitch is smaller than a row of pixels.";
  if (frame_count == 0 || frame_count > 0x3FFFFFFFu) return "The frame count is not valid.";
  if (rate_numerator == 0 || rate_denominator == 0) return "The frame rate is not valid.";
  // The last two decimal digits of mode are the display option (0 to 6). The hundreds digit
  // selects grey and values of 1000 or more select alpha. For example, 1103 gives display 3 with
  // grey and alpha.
  if (mode % 100 > 6) return "The display mode is not valid.";
  // tracks may be null only when there are no tracks.
  if (track_count > 0xFFFF || (track_count != 0 && !tracks)) return "The sound tracks are not valid.";
  for (uint32_t t = 0; t < track_count; t++) {
    const ZuvoTrackDesc &d = tracks[t];
    if (d.rate == 0 || d.rate > 0xFFFF || (d.bits != 8 && d.bits != 16) || (d.channels != 1 && d.channels != 2) ||
        !d.read)
      return "A sound track description is not valid.";
  }
  return nullptr;
}


/* Writes n words little-endian at the file's position. */
void PutWords(OLMFile *file, const uint32_t *words, uint64_t n) {
  uint8_t chunk[4096];
  while (n != 0) {
    uint32_t k = uint32_t(std::min<uint64_t>(n, sizeof chunk / 4));
    for (uint32_t i = 0; i < k; i++) ZuvoStore32(chunk + 4 * i, words[i]);
    OLMFilePutNB(file, chunk, 4 * k);
    words += k;
    n -= k;
  }
}

void PutZeroWords(OLMFile *file, uint64_t n) {
  static const uint8_t zeros[4096] = {};
  while (n != 0) {
    uint32_t k = uint32_t(std::min<uint64_t>(n, sizeof zeros / 4));
    OLMFilePutNB(file, zeros, 4 * k);
    n -= k;
  }
}

// Three arrays of track_count words each: every track's largest_decoded, then every format, then
// every id. Both WriteHeader and ZuvoMakeRewriteLocked put them right after the header, so the
// layout must stay the same in both.
void PutTrackArrays(ZuvoMakeState *state) {
  std::vector<uint32_t> words(3ull * state->track_count);
  for (uint32_t t = 0; t < state->track_count; t++) {
    words[t] = state->tracks[t].largest_decoded;
    words[state->track_count + t] = state->tracks[t].format;
    words[2 * state->track_count + t] = state->tracks[t].id;
  }
  PutWords(state->file, words.data(), words.size());
}

/* The header, track arrays and zeroed index of a new file. */
void WriteHeader(ZuvoMakeState *state) {
  // The writer lock keeps this first write from interleaving with a rewrite or a frame record.
  std::lock_guard<std::mutex> hold(*state->writer_lock);
  ZuvoFileHeader h = {};
  h.signature = ZUVO_SIGNATURE_I;
  // The index holds frame_count + 1 words: the start of each frame plus the end of the last one.
  h.index_size = state->frame_count;
  h.width = state->width;
  h.height = state->height;
  h.rate_num = state->rate_numerator;
  h.rate_den = state->rate_denominator;
  h.flags = (state->display_option << ZUVO_HDR_DISPLAY_SHIFT) | state->flags;
  h.track_count = state->track_count;
  uint8_t bytes[ZUVO_HEADER_BYTES];
  ZuvoHeaderStore(&h, bytes);
  OLMFilePutNB(state->file, bytes, sizeof bytes);
  PutTrackArrays(state);
  // Reserves the index as zeros. ZuvoMakeRewriteLocked later seeks back and fills it, relying on
  // the order header, track arrays, index.
  PutZeroWords(state->file, uint64_t(state->frame_count) + 1);
}

// Adapter for the frame compressor's messages: they are reported with frame number -1, and a
// nonzero answer cancels.
int FrameStatus(void *user, const char *text) {
  return ZuvoMakeStatus(static_cast<ZuvoMakeState *>(user), -1, text);
}

/* Converts the frame into the next slot, queues it there and compresses when the window is
 * full or the last announced frame is in. */
void QueueFrame(ZuvoMakeState *state, uint32_t key_flag, uint32_t target, uint32_t maximum, const uint8_t *pixels) {
  *state->next_target = target;
  *state->next_maximum = maximum;
  int forced = 0;
  // With interval K the countdown starts at K and loses one per frame, so reaching 0 forces a key
  // frame. For K = 3, frames 0, 1, 2 bring it to 2, 1, 0, so frame 2 is forced and the count
  // restarts at 3. An explicit key flag also restarts it. K = 0 never forces.
  if (state->key_interval != 0) {
    state->key_countdown--;
    if (state->key_countdown <= 0) forced = 1;
  }
  if (key_flag != 0 || forced) state->key_countdown = int32_t(state->key_interval);
  /* Before the first frame the previous and reference planes hold nothing, so it is always a
   * key frame; the countdown keeps its course (frames K - 1, 2K - 1, ...). */
  bool first = state->frames_written + state->window_fill == 0;
  *state->next_key = (key_flag != 0 || forced || first) ? 1u : 0u;
  // Must follow the store to *next_key: the measure reads window_keys[slot] to choose between
  // plain byte counts (key) and changes against the previous planes.
  state->window_complexity[state->window_fill] = ZuvoMakeConvertAndMeasure(state, state->window_fill, pixels);
  state->window_fill++;
  uint32_t queued = state->frames_written + state->window_fill;
  // A full window compresses one frame and slides. The last announced frame compresses all queued
  // frames. For example, with a window of 4 and 10 frames, frames 3 to 8 each release one frame,
  // and frame 9 releases the remaining 4.
  if (state->window_fill >= state->window_length || queued >= state->frame_count) {
    ZuvoMakeCompressFrames(state, queued >= state->frame_count ? 1 : 0);
  } else {
    // Advanced only here, because ShiftWindow resets the three pointers after a compression run.
    state->next_target++;
    state->next_maximum++;
    state->next_key++;
  }
}

/* The rewrite and the file flush under one hold of the writer lock. */
void RewriteAndFlushLocked(ZuvoMakeState *state) {
  // The caller must already hold the writer lock. A failed flush counts as a failed rewrite, and
  // ZuvoMakeFail reports only the first failure of the compression.
  int ok = ZuvoMakeRewriteLocked(state);
  if (OLMFileFlush(state->file, 1) != 0) ok = 0;
  if (!ok || state->file->write_error) ZuvoMakeFail(state, kWriteFailed);
}

/* Tries for the writer lock for 250 ms, polling every millisecond. */
bool TryWriterLock(ZuvoMakeState *state) {
  // The unsigned difference stays correct when the timer wraps. On timeout, ZuvoMakeRewriteHeader
  // skips the rewrite and returns 0.
  uint32_t start = OLMTimerRead();
  while (!state->writer_lock->try_lock()) {
    if (OLMTimerRead() - start > 250) return false;
    zuvo_sleep_ms(1);
  }
  return true;
}

}  // namespace

uint32_t ZuvoMakeWorkers(void) {
  ReadProcessorCount();
  return processor_count;
}

// Copies the description and derives the coded format, the byte counts and the encoder. It returns
// 0 only when the encoder can't be opened.
int ZuvoMakeSetupTrack(const ZuvoTrackDesc *description, ZuvoMakeTrack *record, uint32_t frame_count,
                       uint32_t numerator, uint32_t denominator) {
  const ZuvoTrackDesc &desc = *description;
  ZuvoMakeTrack &track = *record;
  track.id = desc.id;
  track.user_data = desc.user_data;
  track.read = desc.read;
  track.rate = desc.rate;
  track.bits = desc.bits;
  track.channels = desc.channels;
  // A quality below 100 selects DCT with that level, and 100 or more selects DFT with quality %
  // 100, e.g. 150 gives DFT at level 50.
  int dct = desc.quality < 100;
  track.format = desc.rate + (desc.bits == 16 ? ZUVO_TRACK_16BIT : 0) + (desc.channels == 2 ? ZUVO_TRACK_STEREO : 0) +
                 (dct ? ZUVO_TRACK_DCT : ZUVO_TRACK_DFT);
  // Counted as 16-bit samples whatever bits is, e.g. 22050 Hz stereo gives 88200 bytes a second.
  track.byte_rate = desc.rate * desc.channels * 2;
  // Three quarters of a second of sound, 66150 bytes for the example above. SoundGoal adds it so
  // the sound packets run that far ahead of the frames.
  track.lead_bytes = track.byte_rate * 3 / 4;
  track.quality_level = desc.quality % 100;
  track.encoder = ZuvoSoundEncoderOpen(desc.rate, desc.channels, dct);
  if (!track.encoder) return 0;
  uint64_t left = ZuvoSoundBytesOfFrames(track.byte_rate, frame_count, numerator, denominator);
  // The sound of all frames, rounded up to a multiple of 4, e.g. 1001 becomes 1004.
  track.bytes_left = (left + 3) & ~uint64_t(3);
  track.bytes_emitted = 0;
  // Seeds the coded-to-PCM ratio, 10 to 45, with which ZuvoMakeCompressFrames estimates the coded
  // sound of the window before any sound is encoded.
  track.pcm_bytes_taken = 45;
  track.encoded_bytes_produced = 10;
  return 1;
}

int ZuvoMakeStatus(ZuvoMakeState *state, int32_t frame, const char *text) {
  // Without a callback, current_frame is left unchanged.
  if (!state->status) return 0;
  state->current_frame = frame;
  int answer = state->status(ZUVO_STATUS_PROGRESS, state, text);
  // A nonzero answer raises the cancel flag, after which ZuvoMakePutVideo ignores frames and the
  // compression loop stops.
  if (answer != 0) std::atomic_ref<uint32_t>(state->cancel_flag).store(1);
  return answer;
}

void ZuvoMakeError(ZuvoMakeState *state, const char *text) { StatusError(state->status, state, text); }

void ZuvoMakeFail(ZuvoMakeState *state, const char *text) {
  // The exchange makes only the first failure reach the callback. Later calls, and calls with null
  // text, just keep the flag set, which stops input and makes the close discard the file.
  if (std::atomic_ref<uint32_t>(state->error_flag).exchange(1) == 0 && text) ZuvoMakeError(state, text);
}

// The caller must hold the writer lock. It patches the size at offset 4 (the file size minus 8),
// the written frame count and the largest frame. It then rewrites the track arrays and index and
// restores the position so appending continues where it was.
int ZuvoMakeRewriteLocked(ZuvoMakeState *state) {
  OLMFile *file = state->file;
  uint64_t size = OLMFileSize(file);
  uint64_t position = OLMFileGetPos(file);
  OLMFileSetPos(file, 4);
  OLMFilePut32(file, uint32_t(size - 8));
  OLMFilePut32(file, state->frames_written);
  OLMFilePut32(file, state->largest_frame);
  OLMFileSetPos(file, ZUVO_HEADER_BYTES);
  PutTrackArrays(state);
  /* Entries behind the end entry are 0 in memory and on disk already. */
  PutWords(file, state->frame_index, std::min<uint64_t>(uint64_t(state->frames_written) + 2, state->frame_count + 1ull));
  OLMFileSetPos(file, position);
  return file->write_error ? 0 : 1;
}

// Returns 0 only when the lock isn't obtained in time. A failed write still returns 1 and shows
// through the error flag instead.
int ZuvoMakeRewriteHeader(ZuvoMakeState *state) {
  if (!TryWriterLock(state)) return 0;
  RewriteAndFlushLocked(state);
  state->writer_lock->unlock();
  return 1;
}

// Returns the previous count. An n of 0 or above ZUVO_MAX_WORKERS changes nothing, so
// SetMaxCPUs(0) only queries. The compression loop reads the count again before every frame.
uint32_t ZuvoMakeSetMaxCPUs(uint32_t n) {
  ReadProcessorCount();
  uint32_t before = processor_count;
  if (n >= 1 && n <= ZUVO_MAX_WORKERS) processor_count = n;
  return before;
}

ZuvoMakeState *ZuvoMake(const char *output_name, int32_t source_pitch, uint32_t width, uint32_t height,
                        uint32_t frame_count, uint32_t key_interval, uint32_t mode, uint32_t rate_numerator,
                        uint32_t rate_denominator, uint32_t track_count, const ZuvoTrackDesc *tracks, int32_t window,
                        ZuvoStatusCallback status) {
  ReadProcessorCount();
  if (const char *fault = ValidateArguments(output_name, source_pitch, width, height, frame_count, mode,
                                            rate_numerator, rate_denominator, track_count, tracks)) {
    StatusError(status, nullptr, fault);
    return nullptr;
  }

  // A temporary record on the heap. Its fields, including the buffer pointers filled in by the
  // grouped allocation, are copied into the head of that allocation further down.
  ZuvoMakeState *image = new (std::nothrow) ZuvoMakeState();
  if (!image) {
    StatusError(status, nullptr, "Out of memory!");
    return nullptr;
  }
  image->status = status;
  snprintf(image->output_name, sizeof image->output_name, "%s", output_name);
  snprintf(image->temp_name, sizeof image->temp_name, "%s.tmp", output_name);

  ZuvoTempCreate why;
  OLMFile *file = ZuvoTempFileCreate(image->temp_name, 0x20000, &why);
  if (!file) {
    // A temporary file held by another writer gets its own message.
    StatusError(status, image, why == ZUVO_TEMP_HELD ? kZuvoTempHeldText : kCreateFailed);
    delete image;
    return nullptr;
  }

  GCDNums(&rate_numerator, &rate_denominator);
  image->frame_count = frame_count;
  image->current_frame = 0;
  image->width = width;
  image->height = height;
  image->rate_numerator = rate_numerator;
  image->rate_denominator = rate_denominator;
  image->flags = ((mode / 100) % 10 != 0 ? ZUVO_MAKE_GREY : 0u) | (mode >= 1000 ? ZUVO_MAKE_ALPHA : 0u);
  image->source_pitch = source_pitch;
  // A window below 2 (including 0 or negative) becomes 2.
  image->window_length = uint32_t(std::clamp<int32_t>(window, 2, ZUVO_MAKE_WINDOW_MAX));
  image->padded_width = RoundUp8(width);
  image->padded_height = RoundUp8(height);
  // Chroma planes are half size rounded up, then padded to 8, e.g. width 641 gives 321, then 328.
  image->padded_chroma_width = RoundUp8((width + 1) / 2);
  image->padded_chroma_height = RoundUp8((height + 1) / 2);
  image->track_count = track_count;
  image->key_interval = key_interval;
  image->key_countdown = int32_t(key_interval);
  image->display_option = mode % 100;
  image->file = file;
  // Frame offsets are 32-bit, so the frame loop stops before any record would reach 2^32 bytes.
  image->file_limit = uint64_t(1) << 32;

  /* One grouped allocation: the state record first, then every buffer.  Sizes are rounded to
   * 32 bytes so that every plane stays aligned; the total must fit the allocator's 32 bits. */
  uint64_t luma = uint64_t(image->padded_width) * image->padded_height;
  uint64_t chroma = uint64_t(image->padded_chroma_width) * image->padded_chroma_height;
  uint64_t index_bytes = (uint64_t(frame_count) + 1) * 4;
  uint64_t coded_luma = ZuvoEncodedPlaneCapacity(image->padded_width, image->padded_height);
  uint64_t coded_chroma = ZuvoEncodedPlaneCapacity(image->padded_chroma_width, image->padded_chroma_height);
  // One set of four planes: two luma-sized (Y and alpha) and two chroma-sized.
  uint64_t per_set = 2 * RoundUp32(luma) + 2 * RoundUp32(chroma);
  uint64_t band_bytes = uint64_t(ZuvoMakeConvertBands(height)) * sizeof(uint32_t[4][257]);
  // window_length + 3 plane sets: the window slots, the previous set and two reference sets. Two
  // index arrays (offsets and errors), four coded buffers, the tracks and the band histograms
  // follow, with 64 bytes to spare. Anything from 0xF0000000 up is refused as out of memory.
  uint64_t total = sizeof(ZuvoMakeState) + 2 * RoundUp32(index_bytes) + (image->window_length + 3) * per_set +
                   2 * RoundUp32(coded_luma) + 2 * RoundUp32(coded_chroma) +
                   RoundUp32(uint64_t(track_count) * sizeof(ZuvoMakeTrack)) + RoundUp32(band_bytes) + 64;
  ZuvoMakeState *state = nullptr;
  if (total < 0xF0000000ull) {
    GroupAllocAdd(reinterpret_cast<void **>(&image->frame_index), RoundUp32(index_bytes));
    GroupAllocAdd(reinterpret_cast<void **>(&image->frame_errors), RoundUp32(index_bytes));
    // Plane k = 0 and 3 are luma-sized, 1 and 2 chroma-sized; every loop over k keeps this order.
    const uint64_t plane_bytes[4] = {luma, chroma, chroma, luma};
    for (uint32_t slot = 0; slot < image->window_length; slot++)
      for (int k = 0; k < 4; k++)
        GroupAllocAdd(reinterpret_cast<void **>(&image->window_planes[k][slot]), RoundUp32(plane_bytes[k]));
    for (int k = 0; k < 4; k++)
      GroupAllocAdd(reinterpret_cast<void **>(&image->previous_planes[k]), RoundUp32(plane_bytes[k]));
    for (int k = 0; k < 4; k++)
      for (int r = 0; r < 2; r++)
        GroupAllocAdd(reinterpret_cast<void **>(&image->frame.references[k][r]), RoundUp32(plane_bytes[k]));
    const uint64_t coded_bytes[4] = {coded_luma, coded_chroma, coded_chroma, coded_luma};
    for (int k = 0; k < 4; k++) {
      GroupAllocAdd(reinterpret_cast<void **>(&image->frame.encoded[k]), RoundUp32(coded_bytes[k]));
      image->frame.encoded_capacity[k] = size_t(coded_bytes[k]);
    }
    GroupAllocAdd(reinterpret_cast<void **>(&image->tracks), RoundUp32(uint64_t(track_count) * sizeof(ZuvoMakeTrack)));
    GroupAllocAdd(reinterpret_cast<void **>(&image->band_histograms), RoundUp32(band_bytes));
    state = static_cast<ZuvoMakeState *>(GroupAllocMake(sizeof(ZuvoMakeState)));
  }
  // The lock is a separate heap object, referenced by pointer and set only after the byte copy of
  // the record.
  std::mutex *lock = state ? new (std::nothrow) std::mutex() : nullptr;
  if (!state || !lock) {
    // Freeing the group frees every buffer with it.
    if (state) utilfree(state);
    StatusError(status, nullptr, "Out of memory!");
    ZuvoTempFileDiscard(file, image->temp_name);
    delete image;
    return nullptr;
  }

  memcpy(static_cast<void *>(state), image, sizeof(ZuvoMakeState));
  delete image;
  state->writer_lock = lock;
  // Zeroed before ZuvoMakeSetupTrack fills them, so largest_decoded starts at 0.
  memset(static_cast<void *>(state->tracks), 0, sizeof(ZuvoMakeTrack) * track_count);
  // Matches the zeroed index on disk, which ZuvoMakeRewriteLocked relies on for entries not yet
  // written.
  memset(state->frame_index, 0, size_t(index_bytes));
  memset(state->frame_errors, 0, size_t(index_bytes));
  /* The reference and previous planes are read before anything was compressed into them (the
   * co-located reference block of the first key frame): start them defined, so that the output
   * depends only on the input. */
  const uint64_t set_bytes[4] = {luma, chroma, chroma, luma};
  for (int k = 0; k < 4; k++) {
    memset(state->previous_planes[k], 0, size_t(set_bytes[k]));
    memset(state->frame.references[k][0], 0, size_t(set_bytes[k]));
    memset(state->frame.references[k][1], 0, size_t(set_bytes[k]));
  }
  /* The window's slots and the frame compression's working memory are touched now, once, so
   * that no frame meets a page for the first time. */
  for (uint32_t slot = 0; slot < state->window_length; slot++)
    for (int k = 0; k < 4; k++) memset(state->window_planes[k][slot], 0, size_t(set_bytes[k]));
  memset(state->band_histograms, 0, size_t(band_bytes));
  // All three point at slot 0, the start of an empty window.
  state->next_target = state->window_targets;
  state->next_maximum = state->window_maxima;
  state->next_key = state->window_keys;

  state->frame.flags = state->flags;
  state->frame.width = state->padded_width;
  state->frame.height = state->padded_height;
  state->frame.chroma_width = state->padded_chroma_width;
  state->frame.chroma_height = state->padded_chroma_height;
  // Only the starting value: the compression loop sets it again from ZuvoMakeWorkers before every
  // frame.
  state->frame.workers = processor_count;
  /* The worker threads start with the first frame that needs them and end at the close (without
   * a pool, when memory is short, each frame starts its own). */
  state->frame.pool = ZuvoWorkerPoolOpen();
  state->frame.work = ZuvoFrameWorkOpen();
  ZuvoFrameWorkReserve(&state->frame, 0);
  state->frame.status = FrameStatus;
  state->frame.status_user = state;

  for (uint32_t t = 0; t < track_count; t++) {
    // On failure, it frees the encoders of the tracks before t, then the temporary file, pool,
    // working memory, lock and group, in that order.
    if (!ZuvoMakeSetupTrack(&tracks[t], &state->tracks[t], frame_count, rate_numerator, rate_denominator)) {
      for (uint32_t u = 0; u < t; u++) utilfree(state->tracks[u].encoder);
      StatusError(status, nullptr, "Out of memory!");
      ZuvoTempFileDiscard(file, state->temp_name);
      ZuvoWorkerPoolClose(state->frame.pool);
      ZuvoFrameWorkClose(state->frame.work);
      delete state->writer_lock;
      utilfree(state);
      return nullptr;
    }
  }

  // Written after the track setup because the track arrays carry each format and id.
  // largest_decoded is still 0 here and is rewritten later.
  WriteHeader(state);
  ZuvoMakeSeedCostModels(state);
  // A write error still returns the state, with the error flag raised: frames are then ignored and
  // the close discards the file.
  if (file->write_error) ZuvoMakeFail(state, kWriteFailed);
  return state;
}

// Every cost[] starts at 0, so the first ZuvoUpdateCostModel derives it from the seeded history.
// For Y tracker 0, 4 × 17 bits × 256 / 40 units gives 435, inside [102, 1024]; chroma gives 48 ×
// 256 / 40 = 307.
void ZuvoMakeSeedCostModels(ZuvoMakeState *state) {
  for (int k = 0; k < 4; k++) {
    ZuvoCostModel &m = state->frame.cost_models[k];
    memset(&m, 0, sizeof m);
    for (int i = 0; i < 8; i++) {
      const CostSeed &seed = kCostSeeds[i];
      if (i == ZUVO_COST_COLOUR) {
        m.colour.lower = seed.lower;
        m.colour.upper = seed.upper;
        continue;
      }
      // Y and alpha have their own columns; every other plane takes the chroma one.
      uint32_t bits = k == ZUVO_PLANE_Y ? seed.bits_y : k == ZUVO_PLANE_ALPHA ? seed.bits_alpha : seed.bits_chroma;
      ZuvoCostTracker *t = ZuvoTracker(&m, i);
      t->lower = seed.lower;
      t->upper = seed.upper;
      for (int h = 0; h < 4; h++) {
        t->bits[h] = bits;
        t->units[h] = 10;
      }
    }
  }
}

void ZuvoMakePutVideo(ZuvoMakeState *state, uint32_t target_bytes, uint32_t maximum_bytes, uint32_t key_flag,
                      const void *pixels) {
  if (!state || !pixels) return;
  // Frames beyond frame_count are dropped without a message.
  if (state->frames_written + state->window_fill >= state->frame_count) return;
  if (std::atomic_ref<uint32_t>(state->cancel_flag).load() || std::atomic_ref<uint32_t>(state->error_flag).load())
    return;
  QueueFrame(state, key_flag, target_bytes, maximum_bytes, static_cast<const uint8_t *>(pixels));
}

// Returns 0 for a null state or when the lock isn't obtained within 250 ms.
uint32_t ZuvoMakeFlush(ZuvoMakeState *state) {
  if (!state) return 0;
  return ZuvoMakeRewriteHeader(state) ? 1u : 0u;
}

uint64_t ZuvoMakeClose(ZuvoMakeState *state, uint32_t abort_flag) {
  if (!state) return 0;
  std::atomic_ref<uint32_t> error(state->error_flag);
  // Any earlier failure turns the close into an abort.
  if (error.load()) abort_flag = 1;
  if (!abort_flag) {
    // A cancel skips the queued frames, but the frames already written are still finished and
    // moved to the output name.
    if (!std::atomic_ref<uint32_t>(state->cancel_flag).load() && state->window_fill != 0)
      ZuvoMakeCompressFrames(state, 1);
  }
  for (uint32_t t = 0; t < state->track_count; t++) {
    utilfree(state->tracks[t].encoder);
    state->tracks[t].encoder = nullptr;
  }

  uint64_t size;
  ZuvoTempFinish finished = ZUVO_TEMP_MOVED;
  {
    std::lock_guard<std::mutex> hold(*state->writer_lock);
    // The rewrite can itself raise the error flag, hence the second check right after it.
    if (!abort_flag && !error.load()) RewriteAndFlushLocked(state);
    size = OLMFileSize(state->file);
    if (error.load()) abort_flag = 1;
    /* The move happens while the temporary file is still held, so that no second writer can
     * take it over in between. */
    if (abort_flag)
      ZuvoTempFileDiscard(state->file, state->temp_name);
    else
      finished = ZuvoTempFileFinish(state->file, state->temp_name, state->output_name, 0);
    // From here the state no longer refers to the temporary file.
    state->file = nullptr;
  }

  if (finished == ZUVO_TEMP_WRITE_FAILED) {
    ZuvoMakeFail(state, kWriteFailed);
  } else if (finished == ZUVO_TEMP_NOT_MOVED) {
    ZuvoMakeError(state, "Zuvo couldn't rename the temporary file.");
  } else if (finished == ZUVO_TEMP_NOT_REPLACED && state->status) {
    char text[640];
    snprintf(text, sizeof text, kZuvoTempNotReplacedFormat, state->output_name, state->temp_name);
    ZuvoMakeError(state, text);
  }

  ZuvoWorkerPoolClose(state->frame.pool);
  ZuvoFrameWorkClose(state->frame.work);
  delete state->writer_lock;
  // Clears the record, including its buffer pointers, before the group holding it is freed.
  memset(static_cast<void *>(state), 0, sizeof(ZuvoMakeState));
  utilfree(state);
  // The size is measured before the move or discard, so it is returned even after an abort or a
  // failed rename.
  return size;
}
