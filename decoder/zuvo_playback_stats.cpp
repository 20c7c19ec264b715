/* The slow-frame statistics, the totals and the recent statistics. */
#include <string.h>

#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_playback_internal.h"
#include "decoder/zuvo_timer.h"

using namespace zuvo_playback;

namespace {

// Saturates at the 32-bit maximum, so a rate too large for 32 bits reports that maximum instead of
// wrapping.
uint32_t Cut32(uint64_t x) { return x > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(x); }

/* Bytes of the frame records: the header's size-minus-8 value less the first record's offset. */
uint32_t RecordBytes(const ZuvoVideo *v) {
  // Index entry 0's offset is where the frame records begin; without an index nothing is
  // subtracted.
  uint32_t first = v->index ? ZUVO_INDEX_OFFSET(ZuvoIndexEntry(v, 0)) : 0;
  // Gives 0 rather than a wrapped value when the first offset is not below the header value.
  return v->size_minus_8 > first ? v->size_minus_8 - first : 0;
}

/* Ring k's entry n slots older than the newest. */
uint32_t RingEntry(const ZuvoVideo *v, int k, uint32_t n) {
  // StoreRings moves the index one slot back per frame, so stats_index is the newest slot and n
  // slots further on is n frames older. Example: R 8, index 6, n 3 gives slot 1.
  uint32_t R = v->stats_length ? v->stats_length : 1;
  if (!v->stats[k]) return 0;
  return v->stats[k][uint32_t((uint64_t(v->stats_index) + n) % R)];
}

uint32_t RingSpan(const ZuvoVideo *v, int k, uint32_t n) {
  // The rings hold running counters, so newest minus n-older is the amount over those n frames;
  // unsigned subtraction also holds across a timer wrap.
  return RingEntry(v, k, 0) - RingEntry(v, k, n);
}

}  // namespace

extern "C" void ZuvoSlowFrameStats(ZuvoVideo *v, uint32_t now) {
  // A zero start means no frame is open. Clearing it means whichever caller comes first measures
  // the frame, and only once.
  if (!v || v->slow_frame_start == 0) return;
  uint32_t d = now - v->slow_frame_start;
  v->slow_frame_start = 0;
  // A new maximum pushes the old slowest down to second place; a tie keeps the earlier frame.
  if (d > v->slowest_ms) {
    v->second_slowest_ms = v->slowest_ms;
    v->second_slowest_frame = v->slowest_frame;
    v->slowest_ms = d;
    v->slowest_frame = v->current_frame;
  } else if (d > v->second_slowest_ms) {
    v->second_slowest_ms = d;
    v->second_slowest_frame = v->current_frame;
  }
}

extern "C" void ZuvoGetTotals(ZuvoVideo *v, ZuvoTotals *t) {
  if (!t) return;
  memset(t, 0, sizeof *t);
  if (!v) return;
  uint32_t now = OLMTimerRead();
  // Closing the open conversion time and frame first makes the totals run up to now.
  AddConvertTime(v, now);
  ZuvoSlowFrameStats(v, now);
  const ZuvoReader *r = &v->reader;
  t->width = v->width;
  t->height = v->height;
  t->playback_ms = now - v->play_start;
  t->file_rate_num = v->file_rate_num;
  t->file_rate_den = v->file_rate_den;
  t->rate_num = v->rate_num;
  t->rate_den = v->rate_den;
  t->open_ms = v->open_ms;
  t->frame_count = v->frame_count;
  t->frames_decoded = v->frames_decoded;
  t->skipped_frames = 0;
  t->skipped_conversions = v->skipped_conversions;
  t->sound_skips = v->sound_skips;
  t->convert_ms = v->convert_ms;
  t->read_frame_ms = r->read_frame_ms;
  t->video_ms = v->video_ms;
  t->sound_ms = v->sound_ms;
  t->idle_ms_outside = __atomic_load_n(&r->idle_ms_outside, __ATOMIC_RELAXED);
  t->idle_ms_during = __atomic_load_n(&r->idle_ms_during, __ATOMIC_RELAXED);
  uint64_t bytes_read = __atomic_load_n(&r->bytes_read, __ATOMIC_RELAXED);
  // The added 1 avoids a division by zero when no read time has been counted.
  t->read_speed = Cut32(bytes_read * 1000u / (uint64_t(__atomic_load_n(&r->read_ms, __ATOMIC_RELAXED)) + 1));
  t->slowest_ms = v->slowest_ms;
  t->second_slowest_ms = v->second_slowest_ms;
  t->slowest_frame = v->slowest_frame;
  t->second_slowest_frame = v->second_slowest_frame;
  uint32_t bytes = RecordBytes(v);
  uint64_t frames_time = uint64_t(v->frame_count) * v->file_rate_den;
  // Bytes x rate numerator / (frames x rate denominator). Example: 1,000,000 bytes over 100 frames
  // at 25/1 gives 250,000 bytes per second.
  t->average_rate = frames_time ? Cut32(uint64_t(bytes) * v->file_rate_num / frames_time) : 0;
  t->average_frame = v->frame_count ? bytes / v->frame_count : 0;
  t->memory_total = v->memory_total;
  t->ring_capacity = r->capacity;
  t->ring_high_water = __atomic_load_n(&r->high_water, __ATOMIC_RELAXED);
  t->peak_rate = v->peak_rate;
  // Kept 0-based, reported 1-based.
  t->peak_first = v->peak_first + 1;
}

extern "C" void ZuvoGetRecentStats(ZuvoVideo *v, ZuvoRecentStats *s, uint32_t n) {
  if (!s) return;
  memset(s, 0, sizeof *s);
  if (!v) return;
  uint32_t now = OLMTimerRead();
  AddConvertTime(v, now);
  ZuvoSlowFrameStats(v, now);
  uint32_t R = v->stats_length ? v->stats_length : 1;
  // A ring of R slots reaches back at most R - 1 frames; n = R would land on the newest slot and
  // span nothing.
  if (n == 0 || n >= R) n = R - 1;
  // No more frames than came before the current one; frame 1 gives 0, raised to 1 below.
  if (n > v->current_frame) n = v->current_frame ? v->current_frame - 1 : 0;
  if (n == 0) n = 1;
  s->last_fetched = v->last_fetched;
  s->rate_num = v->rate_num;
  s->rate_den = v->rate_den;
  s->frames = n;
  uint32_t ms = RingSpan(v, 0, n);
  // Kept at least 1 so callers may divide by it.
  s->ms = ms ? ms : 1;
  s->sound_ms = RingSpan(v, 1, n);
  s->video_ms = RingSpan(v, 2, n);
  s->convert_ms = RingSpan(v, 3, n);
  s->read_frame_ms = RingSpan(v, 4, n);
  s->idle_ms_outside = RingSpan(v, 5, n);
  s->idle_ms_during = RingSpan(v, 6, n);
  s->fill_target = v->reader.fill_target;
  s->buffered = __atomic_load_n(&v->reader.buffered, __ATOMIC_ACQUIRE);
  /* Bytes of the n frame records that end with the current one. */
  uint32_t cur = v->current_frame;
  // Needs index entries cur and cur - n, and a nonzero denominator for the division below.
  if (v->index && cur <= v->index_size && n <= cur && v->file_rate_den) {
    uint32_t end = ZUVO_INDEX_OFFSET(ZuvoIndexEntry(v, cur));
    uint32_t begin = ZUVO_INDEX_OFFSET(ZuvoIndexEntry(v, cur - n));
    uint32_t bytes = end > begin ? end - begin : 0;
    // Example: 50,000 bytes over n = 2 frames at 25/1 gives 50,000 x 25 / 2 = 625,000 bytes per
    // second.
    s->data_rate = Cut32(uint64_t(bytes) * v->file_rate_num / (uint64_t(v->file_rate_den) * n));
  }
}
