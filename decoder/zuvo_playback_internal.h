/* Helpers shared by the playback calls: the frame clock, the conversion time, idle reads and
 * the places where the sound outputs join playback. */
#ifndef ZUVO_DECODER_PLAYBACK_INTERNAL_H
#define ZUVO_DECODER_PLAYBACK_INTERNAL_H

#include <stdint.h>

#include "decoder/zuvo_video.h"

namespace zuvo_playback {

/* Starts the frame clock when it is not running: frame (frames decoded - 1) is due now. */
inline void StartClock(ZuvoVideo *v, uint32_t now) {
  if (v->base_time == 0) {
    v->base_time = now;
    v->base_frame = v->frames_decoded - 1;
  }
}

/* Frame k is due (k - base frame) frame periods after the base time: the due time of the
 * frame that would be decoded next, in ms after the base time (64-bit product, 32-bit
 * quotient).  Only called with a nonzero rate numerator. */
inline uint32_t DueMs(const ZuvoVideo *v) {
  uint64_t frames = uint32_t(v->frames_decoded - v->base_frame);
  return uint32_t(frames * 1000u * v->rate_den / v->rate_num);
}

/* Time since the base time, less the timing adjustment. */
inline uint32_t ElapsedMs(const ZuvoVideo *v, uint32_t now) {
  return now - uint32_t(v->adjustment) - v->base_time;
}

/* The time since the end of the last decode counts as conversion time. */
inline void AddConvertTime(ZuvoVideo *v, uint32_t now) {
  if (v->decode_end != 0) {
    v->convert_ms += now - v->decode_end;
    v->decode_end = 0;
  }
}

/* Reading goes through the read-ahead ring (not preloaded, not from memory). */
inline bool ReadsThroughRing(const ZuvoVideo *v) { return v->preloaded == nullptr; }

/* One 16 KB read-ahead block when the read-ahead mutex is free; never waits for it.  Returns
 * false when the mutex was busy. */
bool TryIdleFill(ZuvoVideo *v);
/* When the ring is below 75 % and no background read runs: one idle fill, or a yield to the
 * I/O thread when it holds the mutex. */
void TopUpRing(ZuvoVideo *v);
/* (buffered + 1) x 100 / (fill target + 1). */
uint32_t RingFillPercent(const ZuvoVideo *v);

/* ---- Where the sound outputs join playback -------------------------------------------
 * Sink i belongs to open track i (video->open_tracks[i]).  Until the sound outputs are built
 * no sink ever opens (open_track_count stays 0 in ZuvoOpen), so none of these is reached in
 * a real movie; their bodies do nothing and report that no sink has the operation. */

/* Appends the decoded sound of one non-empty packet (its P word onwards, `bytes` long) to
 * sink i's ring; until sound decoding joins, the packet is skipped over. */
void SinkDecodePacket(ZuvoVideo *v, uint32_t i, const uint8_t *packet, uint32_t bytes);
/* Reads and clears sink i's underrun flag; *last_full gets its last-full-frame number. */
bool SinkTakeUnderrun(ZuvoVideo *v, uint32_t i, uint32_t *last_full);
/* Calls sink i's on/off operation: 1 or 0 as the operation returned, -1 when it has none. */
int SinkOnOff(ZuvoVideo *v, uint32_t i, uint32_t on);
/* Empties sink i's ring; with `silence`, fills it with silence up to the prefill. */
void SinkEmptyRing(ZuvoVideo *v, uint32_t i, bool silence);
/* Calls sink i's pause operation. */
void SinkPause(ZuvoVideo *v, uint32_t i, uint32_t pause);

}  // namespace zuvo_playback

#endif
