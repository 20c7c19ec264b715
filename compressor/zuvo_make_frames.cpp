/* Frame input and rate control: 32-bit pixels to padded planes, the complexity estimates,
 * the cost-model update between frames, the sound packets and the frame writer that spreads
 * the look-ahead window's bytes over its frames. */
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "compressor/zuvo_convert.h"
#include "compressor/zuvo_count.h"
#include "compressor/zuvo_histogram.h"
#include "compressor/zuvo_make_state.h"
#include "compressor/zuvo_soundenc.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_format.h"
#include "util/olmfile.h"

namespace {

/* Extends a row of n values to padded by repeating its last value. */
inline void PadRow(uint8_t *row, uint32_t n, uint32_t padded) {
  if (padded > n) memset(row + n, row[n - 1], padded - n);
}

/* Rows rows..padded_rows - 1 repeat row rows - 1. */
void PadBottom(uint8_t *plane, uint32_t pitch, uint32_t rows, uint32_t padded_rows) {
  const uint8_t *last = plane + size_t(rows - 1) * pitch;
  for (uint32_t r = rows; r < padded_rows; r++) memcpy(plane + size_t(r) * pitch, last, pitch);
}

const char kWriteFailed[] = "Zuvo couldn't write the temporary file (the disk may be full).";

/* Histograms of the frame measures, a few bands of each plane at a time on the workers. */
void CountBytes(uint32_t histogram[257], const uint8_t *plane, uint32_t n) {
  ZuvoCountValues(histogram, 0, n, [&](size_t i, unsigned *value) {
    *value = plane[i];
    return 1u;
  });
}

void CountChanges(uint32_t histogram[257], const uint8_t *plane, const uint8_t *previous, uint32_t n,
                  uint32_t threshold) {
  ZuvoCountDspGet(ZuvoCpuFlags())->changed(histogram, plane, previous, threshold, nullptr, 0, n);
}

/* The planes of a queued frame and those of the frame before it (none for a key frame). */
struct FrameMeasure {
  const uint8_t *plane[4];
  const uint8_t *previous[4];
};

void MeasureBand(void *context, uint32_t k, size_t begin, size_t end, uint32_t histogram[257]) {
  const FrameMeasure &m = *static_cast<const FrameMeasure *>(context);
  if (m.previous[k])
    CountChanges(histogram, m.plane[k] + begin, m.previous[k] + begin, uint32_t(end - begin), 2);
  else
    CountBytes(histogram, m.plane[k] + begin, uint32_t(end - begin));
}

/* The planes that a frame's measure reads: this frame's and, but for a key frame, the ones
 * before it. */
FrameMeasure MeasureOf(const ZuvoMakeState *state, uint32_t slot, bool key) {
  FrameMeasure m = {};
  for (int k = 0; k < 4; k++) {
    m.plane[k] = state->window_planes[k][slot];
    if (!key) m.previous[k] = slot ? state->window_planes[k][slot - 1] : state->previous_planes[k];
  }
  return m;
}

/* The frame's complexity from the histograms of its measured planes: a key frame counts half
 * again. */
uint32_t ComplexityOf(const uint32_t (*histograms)[257], const bool measured[4], bool key) {
  uint64_t sum = 0;
  for (int k = 0; k < 4; k++)
    if (measured[k]) sum += ZuvoHistogramBytes(histograms[k]);
  return uint32_t(std::min<uint64_t>(key ? sum * 3 / 2 : sum, 0xFFFFFFFFu));
}

/* The sound bytes that the track has packed once the packet of frame k is written: k frame
 * periods of sound and the lead. */
uint64_t SoundGoal(const ZuvoMakeTrack &track, uint32_t k, uint32_t numerator, uint32_t denominator) {
  return ZuvoSoundBytesOfFrames(track.byte_rate, k, numerator, denominator) + track.lead_bytes;
}

/* A packet takes no further sound frame once its decoded bytes pass this, so that the last one
 * it takes keeps it within what a player decodes of a packet; the sound of a frame longer than
 * that is left to the packets after it. */
uint64_t PacketRoom(const ZuvoSoundEncoder &encoder) {
  return uint64_t(ZUVO_PACKET_MAX_DECODED) - (encoder.frame_bytes - encoder.overlap_bytes);
}

/* An upper bound of the bytes that the track's packet for frame k will take. */
uint64_t SoundPacketBound(const ZuvoMakeTrack &track, uint32_t k, uint32_t numerator, uint32_t denominator) {
  uint64_t goal = SoundGoal(track, k, numerator, denominator);
  if (track.bytes_emitted >= goal || track.bytes_left == 0 || !track.encoder) return 4;
  uint64_t frame = track.encoder->frame_bytes;
  uint64_t step = frame - track.encoder->overlap_bytes;
  uint64_t wanted = std::min(goal - track.bytes_emitted, PacketRoom(*track.encoder) + step);
  uint64_t frames = wanted / (step ? step : 1) + 2;
  return 8 + frames * (frame * 3 / 2 + 4);
}

/* Writes bytes of a coded plane followed by zeros up to padded. */
void PutPlane(OLMFile *file, const uint8_t *data, uint32_t bytes, uint32_t padded) {
  OLMFilePutNB(file, data, bytes);
  static const uint8_t zeros[4] = {};
  if (padded > bytes) OLMFilePutNB(file, zeros, padded - bytes);
}

/* Moves the window on by n frames after a run of the frame compressor. */
void ShiftWindow(ZuvoMakeState *state, uint32_t n) {
  uint32_t fill = state->window_fill;
  for (int k = 0; k < 4; k++) std::swap(state->previous_planes[k], state->window_planes[k][n - 1]);
  for (uint32_t i = 0; i + n < fill; i++) {
    state->window_targets[i] = state->window_targets[i + n];
    state->window_maxima[i] = state->window_maxima[i + n];
    state->window_keys[i] = state->window_keys[i + n];
    state->window_complexity[i] = state->window_complexity[i + n];
  }
  for (int k = 0; k < 4; k++) std::rotate(state->window_planes[k], state->window_planes[k] + n, state->window_planes[k] + fill);
  state->window_fill = fill - n;
  state->next_target = state->window_targets + state->window_fill;
  state->next_maximum = state->window_maxima + state->window_fill;
  state->next_key = state->window_keys + state->window_fill;
}

/* The pixel conversion of one frame, in bands of chroma rows (two luma rows each). */
struct Conversion {
  uint8_t *y, *cr, *cb, *alpha;
  const uint8_t *pixels;
  int32_t source_pitch;
  uint32_t width, height;
  uint32_t band_rows;
};

constexpr uint32_t kConvertBandRows = 16;

void ConvertBand(void *context, uint32_t band) {
  const Conversion &c = *static_cast<const Conversion *>(context);
  const uint32_t width = c.width, height = c.height;
  uint32_t pw = (width + 7) & ~7u;
  uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  uint32_t pcw = (cw + 7) & ~7u;
  const uint32_t first = band * c.band_rows, last = std::min(first + c.band_rows, ch);
  const ZuvoConvertDsp *dsp = ZuvoConvertDspGet(ZuvoCpuFlags());
  for (uint32_t gy = first; gy < last; gy++) {
    uint32_t r0 = 2 * gy, r1 = std::min(2 * gy + 1, height - 1);
    const uint8_t *row0 = c.pixels + int64_t(r0) * c.source_pitch;
    const uint8_t *row1 = c.pixels + int64_t(r1) * c.source_pitch;
    uint8_t *y0 = c.y + size_t(r0) * pw, *y1 = c.y + size_t(r1) * pw;
    uint8_t *a0 = c.alpha + size_t(r0) * pw, *a1 = c.alpha + size_t(r1) * pw;
    uint8_t *crow = c.cr + size_t(gy) * pcw, *brow = c.cb + size_t(gy) * pcw;
    // The column pairs through the kernel; an odd last column pairs with itself.
    const uint32_t pairs = width / 2;
    dsp->pairs(row0, row1, pairs, y0, y1, a0, a1, crow, brow);
    if (width & 1) {
      const uint32_t c = width - 1;
      const uint8_t *const p[4] = {row0 + 4 * c, row0 + 4 * c, row1 + 4 * c, row1 + 4 * c};
      ZuvoConvertPair(p, y0, y1, a0, a1, c, c, crow + pairs, brow + pairs);
    }
    PadRow(y0, width, pw);
    PadRow(a0, width, pw);
    if (r1 != r0) {
      PadRow(y1, width, pw);
      PadRow(a1, width, pw);
    }
    PadRow(crow, cw, pcw);
    PadRow(brow, cw, pcw);
  }
}

}  // namespace

void ZuvoMakeConvertPixelsOn(ZuvoWorkerPool *pool, uint32_t workers, uint8_t *y, uint8_t *cr, uint8_t *cb,
                             uint8_t *alpha, const uint8_t *pixels, int32_t source_pitch, uint32_t width,
                             uint32_t height) {
  uint32_t pw = (width + 7) & ~7u, ph = (height + 7) & ~7u;
  uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  uint32_t pcw = (cw + 7) & ~7u, pch = (ch + 7) & ~7u;
  Conversion c = {y, cr, cb, alpha, pixels, source_pitch, width, height, kConvertBandRows};
  ZuvoWorkerRun run = {(ch + kConvertBandRows - 1) / kConvertBandRows, ConvertBand, &c, nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
  PadBottom(y, pw, height, ph);
  PadBottom(alpha, pw, height, ph);
  PadBottom(cr, pcw, ch, pch);
  PadBottom(cb, pcw, ch, pch);
}

namespace {

/* The conversion of a frame with the measure of its complexity in the same bands: each band
 * counts the rows it has just converted, the last one also the padding rows below them. */
struct ConvertMeasure {
  Conversion c;
  FrameMeasure m;
  uint32_t pitch[4], rows[4];  // padded width and height of each plane; rows 0: not measured
  uint32_t bands;
  uint32_t (*histograms)[4][257];  // one set a band
};

void ConvertMeasureBand(void *context, uint32_t band) {
  ConvertMeasure &cm = *static_cast<ConvertMeasure *>(context);
  const Conversion &c = cm.c;
  ConvertBand(&cm.c, band);
  const uint32_t ch = (c.height + 1) / 2, first = band * c.band_rows;
  const bool last = band + 1 == cm.bands;
  if (last) {
    PadBottom(c.y, cm.pitch[0], c.height, (c.height + 7) & ~7u);
    PadBottom(c.alpha, cm.pitch[0], c.height, (c.height + 7) & ~7u);
    PadBottom(c.cr, cm.pitch[1], ch, (ch + 7) & ~7u);
    PadBottom(c.cb, cm.pitch[1], ch, (ch + 7) & ~7u);
  }
  const uint32_t chroma_end = std::min(first + c.band_rows, ch);
  for (uint32_t k = 0; k < 4; k++) {
    if (!cm.rows[k]) continue;
    const bool chroma = k == 1 || k == 2;
    const uint32_t begin = chroma ? first : 2 * first, end = last ? cm.rows[k] : chroma ? chroma_end : 2 * chroma_end;
    MeasureBand(&cm.m, k, size_t(begin) * cm.pitch[k], size_t(end) * cm.pitch[k], cm.histograms[band][k]);
  }
}

}  // namespace

uint32_t ZuvoMakeConvertBands(uint32_t height) { return ((height + 1) / 2 + kConvertBandRows - 1) / kConvertBandRows; }

uint32_t ZuvoMakeConvertAndMeasure(ZuvoMakeState *state, uint32_t slot, const uint8_t *pixels) {
  const uint32_t width = state->width, height = state->height;
  uint8_t *const *planes[4] = {state->window_planes[0], state->window_planes[1], state->window_planes[2],
                               state->window_planes[3]};
  const uint32_t bands = ZuvoMakeConvertBands(height);
  uint32_t(*histograms)[4][257] = state->band_histograms;
  if (!histograms) {  // the two steps one after the other
    ZuvoMakeConvertPixelsOn(state->frame.pool, ZuvoMakeWorkers(), planes[0][slot], planes[1][slot], planes[2][slot],
                            planes[3][slot], pixels, state->source_pitch, width, height);
    return ZuvoMakeFrameComplexity(state, slot);
  }
  memset(histograms, 0, sizeof *histograms * bands);
  const bool grey = (state->flags & ZUVO_MAKE_GREY) != 0, alpha = (state->flags & ZUVO_MAKE_ALPHA) != 0;
  const bool key = state->window_keys[slot] != 0;
  ConvertMeasure cm = {};
  cm.c = {planes[0][slot], planes[1][slot], planes[2][slot], planes[3][slot], pixels, state->source_pitch, width, height,
          kConvertBandRows};
  cm.m = MeasureOf(state, slot, key);
  for (int k = 0; k < 4; k++) {
    const bool chroma = k == 1 || k == 2;
    cm.pitch[k] = chroma ? state->padded_chroma_width : state->padded_width;
    const bool measured = k == 0 || (chroma && !grey) || (k == 3 && alpha);
    cm.rows[k] = !measured ? 0 : chroma ? state->padded_chroma_height : state->padded_height;
  }
  cm.bands = bands;
  cm.histograms = histograms;
  ZuvoWorkerRun run = {bands, ConvertMeasureBand, &cm, nullptr};
  ZuvoWorkerPoolRun(state->frame.pool, ZuvoMakeWorkers(), &run);
  uint32_t total[4][257] = {};
  bool measured[4];
  for (int k = 0; k < 4; k++) {
    measured[k] = cm.rows[k] != 0;
    if (!measured[k]) continue;
    for (uint32_t b = 0; b < bands; b++)
      for (int i = 0; i < 257; i++) total[k][i] += histograms[b][k][i];
  }
  return ComplexityOf(total, measured, key);
}

void ZuvoMakeConvertPixels(uint8_t *y, uint8_t *cr, uint8_t *cb, uint8_t *alpha, const uint8_t *pixels,
                           int32_t source_pitch, uint32_t width, uint32_t height) {
  ZuvoMakeConvertPixelsOn(nullptr, 1, y, cr, cb, alpha, pixels, source_pitch, width, height);
}

uint32_t ZuvoPlaneEntropy(uint32_t byte_count, const uint8_t *plane) {
  uint32_t histogram[257] = {};
  CountBytes(histogram, plane, byte_count);
  return ZuvoHistogramBytes(histogram);
}

uint32_t ZuvoChangeEntropy(const uint8_t *plane, uint32_t byte_count, const uint8_t *previous, uint32_t threshold) {
  uint32_t histogram[257] = {};
  CountChanges(histogram, plane, previous, byte_count, threshold);
  return ZuvoHistogramBytes(histogram);
}

uint32_t ZuvoMakeFrameComplexity(ZuvoMakeState *state, uint32_t slot) {
  const size_t luma = size_t(state->padded_width) * state->padded_height;
  const size_t chroma = size_t(state->padded_chroma_width) * state->padded_chroma_height;
  const bool grey = (state->flags & ZUVO_MAKE_GREY) != 0, alpha = (state->flags & ZUVO_MAKE_ALPHA) != 0;
  const size_t bytes[4] = {luma, grey ? 0 : chroma, grey ? 0 : chroma, alpha ? luma : 0};
  const bool key = state->window_keys[slot] != 0;
  FrameMeasure m = MeasureOf(state, slot, key);
  uint32_t histograms[4][257];
  ZuvoPlaneHistograms(state->frame.pool, ZuvoMakeWorkers(), 4, bytes, MeasureBand, &m, histograms);
  const bool measured[4] = {bytes[0] != 0, bytes[1] != 0, bytes[2] != 0, bytes[3] != 0};
  return ComplexityOf(histograms, measured, key);
}

void ZuvoUpdateCostModel(ZuvoCostModel *model) {
  static const int kTrackers[7] = {0, 1, 3, 4, 5, 6, 7};
  for (int i : kTrackers) {
    ZuvoCostTracker *t = ZuvoTracker(model, i);
    uint32_t bits = t->bits[0] + t->bits[1] + t->bits[2] + t->bits[3];
    uint32_t units = t->units[0] + t->units[1] + t->units[2] + t->units[3];
    /* With no units observed the old cost stays (a division by zero otherwise). */
    uint32_t cost = units ? uint32_t(bits * 256u) / units : model->cost[i];
    model->cost[i] = std::clamp(cost, t->lower, t->upper);
    for (int h = 3; h > 0; h--) {
      t->bits[h] = t->bits[h - 1];
      t->units[h] = t->units[h - 1];
    }
  }
}

void ZuvoMakeSoundPacket(OLMFile *file, ZuvoMakeTrack *track, uint32_t k, uint32_t numerator, uint32_t denominator,
                         void *who) {
  uint64_t goal = SoundGoal(*track, k, numerator, denominator);
  if (track->bytes_emitted >= goal || track->bytes_left == 0) {
    OLMFilePut32(file, 0);
    return;
  }
  ZuvoSoundEncoder *encoder = track->encoder;
  const uint64_t emitted_before = track->bytes_emitted, room = PacketRoom(*encoder);
  bool ended = false;
  /* The coded frames, written after the packet's size and decoded count once both are known
   * instead of going back over the file for them. */
  std::vector<uint8_t> frames;
  do {
    uint32_t wanted = encoder->first_frame ? encoder->frame_bytes : encoder->frame_bytes - encoder->overlap_bytes;
    uint8_t *dest = reinterpret_cast<uint8_t *>(encoder->input) + (encoder->first_frame ? 0 : encoder->overlap_bytes);
    uint32_t delivered = track->read(who, track->user_data, dest, wanted);
    if (delivered > wanted) delivered = wanted;
    if (delivered < wanted) {
      uint32_t fill_to = uint32_t(std::min<uint64_t>(wanted, track->bytes_left));
      if (fill_to > delivered) {
        memset(dest + delivered, 0, fill_to - delivered);
        delivered = fill_to;
      }
      if (delivered < wanted) ended = true;
    }
    /* The encoder needs whole samples and at least one of them. */
    uint32_t sample = 2 * track->channels;
    delivered -= delivered % sample;
    if (delivered == 0) {
      ended = true;
      break;
    }
    track->pcm_bytes_taken += track->bits == 8 ? delivered / 2 : delivered;
    const uint8_t *coded = nullptr;
    uint32_t coded_bytes = 0, decoded = 0;
    ZuvoSoundEncodePacket(encoder, track->quality_level, delivered, &coded, &coded_bytes, &decoded);
    track->encoded_bytes_produced += coded_bytes;
    frames.insert(frames.end(), coded, coded + coded_bytes);
    uint64_t counted = std::min<uint64_t>(decoded, track->bytes_left);
    track->bytes_emitted += counted;
    track->bytes_left -= counted;
  } while (track->bytes_emitted < goal && track->bytes_left != 0 && !ended &&
           track->bytes_emitted - emitted_before <= room);
  if (ended) track->bytes_left = 0;
  uint32_t decoded_total = uint32_t(track->bytes_emitted - emitted_before);
  OLMFilePut32(file, uint32_t(4 + frames.size()));
  OLMFilePut32(file, decoded_total);
  OLMFilePutNB(file, frames.data(), uint32_t(frames.size()));
  track->largest_decoded = std::max(track->largest_decoded, decoded_total);
}

int ZuvoMakeFrameSoundFits(const ZuvoMakeTrack *track, uint32_t numerator, uint32_t denominator) {
  /* A packet passes its goal by less than a sound frame's step: its goal is one frame period of
   * sound (rounded up), or the lead for the first packet. */
  const uint64_t per_frame = (uint64_t(track->byte_rate) * denominator + numerator - 1) / numerator;
  return std::max<uint64_t>(per_frame, track->lead_bytes) <= PacketRoom(*track->encoder);
}

void ZuvoMakeCompressFrames(ZuvoMakeState *state, int all) {
  uint32_t fill = state->window_fill;
  if (fill == 0) return;
  uint32_t n = all ? fill : 1;
  bool grey = (state->flags & ZUVO_MAKE_GREY) != 0, has_alpha = (state->flags & ZUVO_MAKE_ALPHA) != 0;
  std::atomic_ref<uint32_t> cancel(state->cancel_flag);
  std::mutex &lock = *state->writer_lock;
  OLMFile *file = state->file;

  const uint32_t *complexity = state->window_complexity;
  uint64_t c_total = 0, t_total = 0;
  for (uint32_t i = 0; i < fill; i++) {
    c_total += complexity[i];
    t_total += state->window_targets[i];
  }
  int64_t available = int64_t(state->balance) + int64_t(t_total);

  uint64_t luma_pixels = uint64_t(state->padded_width) * state->padded_height;
  uint64_t chroma_pixels = uint64_t(state->padded_chroma_width) * state->padded_chroma_height;
  uint64_t areas_luma = (luma_pixels >> 8) + (luma_pixels >> 6);
  uint64_t areas_chroma = (chroma_pixels >> 8) + (chroma_pixels >> 6);

  for (uint32_t j = 0; j < n; j++) {
    uint32_t frame_number = state->frames_written;
    uint32_t key = state->window_keys[j] ? 1u : 0u;
    uint64_t record_start;
    {
      std::lock_guard<std::mutex> hold(lock);
      record_start = OLMFileGetPos(file);
      state->frame_index[frame_number] = uint32_t(record_start) | key;
    }
    if (state->status) ZuvoMakeStatus(state, int32_t(frame_number), "Compressing");

    uint64_t sound = 0;
    for (uint32_t t = 0; t < state->track_count; t++) {
      const ZuvoMakeTrack &track = state->tracks[t];
      uint64_t ahead = uint64_t(fill - j) * track.byte_rate * state->rate_denominator / state->rate_numerator;
      uint64_t pcm = track.pcm_bytes_taken ? track.pcm_bytes_taken : 1;
      sound += uint64_t((unsigned __int128)std::min(track.bytes_left, ahead) * track.encoded_bytes_produced / pcm);
    }
    int64_t a = available - int64_t(sound);
    uint64_t budget;
    if (a < 0) budget = 0;
    else if (c_total != 0) budget = uint64_t(a) * complexity[j] / c_total;
    else budget = uint64_t(a) / fill;

    for (int k = 0; k < 4; k++) ZuvoUpdateCostModel(&state->frame.cost_models[k]);

    uint32_t target = state->window_targets[j], maximum = state->window_maxima[j];
    budget = std::max<uint64_t>(budget, target / 10);
    const ZuvoCostModel *m = state->frame.cost_models;
    uint64_t floor = m[ZUVO_PLANE_Y].cost[0] * areas_luma;
    if (!grey) floor += (uint64_t(m[ZUVO_PLANE_CR].cost[0]) + m[ZUVO_PLANE_CB].cost[0]) * areas_chroma;
    if (has_alpha) floor += m[ZUVO_PLANE_ALPHA].cost[0] * areas_luma;
    budget = std::max<uint64_t>(budget, (floor * 2) >> 11);
    budget = std::min<uint64_t>(budget, maximum);

    state->frame.workers = ZuvoMakeWorkers();
    uint8_t *const planes[4] = {state->window_planes[0][j], state->window_planes[1][j], state->window_planes[2][j],
                                state->window_planes[3][j]};
    uint32_t sizes[4] = {}, errors[4] = {};
    if (!ZuvoCompressFrame(&state->frame, int(key), planes, uint32_t(budget), sizes, errors)) {
      ZuvoMakeFail(state, "Zuvo couldn't compress a frame (out of memory).");
      return;
    }
    if (state->frame.cancelled) cancel.store(1);

    uint32_t alpha_bytes = has_alpha ? (sizes[ZUVO_PLANE_ALPHA] + 3) & ~3u : 0;
    uint32_t y_bytes = (sizes[ZUVO_PLANE_Y] + 3) & ~3u;
    uint64_t bound = record_start + 8 + uint64_t(alpha_bytes) + y_bytes;
    if (!grey) bound += uint64_t(sizes[ZUVO_PLANE_CR]) + sizes[ZUVO_PLANE_CB];
    for (uint32_t t = 0; t < state->track_count; t++)
      bound += SoundPacketBound(state->tracks[t], frame_number, state->rate_numerator, state->rate_denominator);
    if (bound >= state->file_limit) {
      /* The format's offsets are 32-bit: stop here, with a complete file of the frames so far. */
      {
        std::lock_guard<std::mutex> hold(lock);
        state->frame_index[frame_number] = uint32_t(record_start);
      }
      cancel.store(1);
      ZuvoMakeError(state, "The Zuvo file would reach 4 GB: the compression stopped before this frame.");
      break;
    }

    bool write_failed;
    {
      std::lock_guard<std::mutex> hold(lock);
      state->frame_errors[frame_number] = errors[0] + errors[1] + errors[2] + errors[3];
      for (uint32_t t = 0; t < state->track_count; t++)
        ZuvoMakeSoundPacket(file, &state->tracks[t], frame_number, state->rate_numerator, state->rate_denominator,
                            state);
      uint64_t planes_start = OLMFileGetPos(file);
      if (has_alpha) {
        OLMFilePut32(file, alpha_bytes + 4);
        PutPlane(file, state->frame.encoded[ZUVO_PLANE_ALPHA], sizes[ZUVO_PLANE_ALPHA], alpha_bytes);
      }
      OLMFilePut32(file, y_bytes + 4);
      PutPlane(file, state->frame.encoded[ZUVO_PLANE_Y], sizes[ZUVO_PLANE_Y], y_bytes);
      if (!grey) {
        OLMFilePutNB(file, state->frame.encoded[ZUVO_PLANE_CR], sizes[ZUVO_PLANE_CR]);
        OLMFilePutNB(file, state->frame.encoded[ZUVO_PLANE_CB], sizes[ZUVO_PLANE_CB]);
      }
      uint64_t end = OLMFileGetPos(file);
      state->largest_frame = std::max(state->largest_frame, uint32_t(end - record_start));
      uint64_t used = frame_number == 0 ? end - planes_start : end - record_start;
      available -= int64_t(used);
      int64_t balance = int64_t(state->balance) + int64_t(target) - int64_t(used);
      state->balance = int32_t(std::clamp<int64_t>(balance, INT32_MIN, INT32_MAX));
      state->bytes_written = uint32_t(std::max(OLMFileSize(file), end));
      write_failed = file->write_error != 0;
      if (!write_failed) {
        c_total -= complexity[j];
        state->frame_index[frame_number + 1] = uint32_t(end);
        state->frames_written = frame_number + 1;
      }
    }
    if (write_failed) {
      ZuvoMakeFail(state, kWriteFailed);
      break;
    }
    if (cancel.load()) break;
  }

  ShiftWindow(state, n);
  int64_t t_limit = int64_t(std::min<uint64_t>(t_total, INT32_MAX));
  state->balance = int32_t(std::clamp<int64_t>(state->balance, -t_limit, t_limit));

  uint32_t now = OLMTimerRead();
  if (state->bytes_written > state->rewrite_size || int32_t(now - state->rewrite_time) > 0) {
    state->rewrite_size = state->bytes_written + 200000;
    state->rewrite_time = now + 60000;
    ZuvoMakeRewriteHeader(state);
  }
}
