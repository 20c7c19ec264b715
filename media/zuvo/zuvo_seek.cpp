/* Key frames and seeking to an exact frame. */
#include "decoder/zuvo_playback.h"
#include "media/zuvo/zuvo_input.h"

namespace {

bool IsKey(const ZuvoVideo *v, uint32_t frame) {
  return (ZuvoIndexEntry(v, frame - 1) & ZUVO_INDEX_KEY) != 0;
}

uint32_t KeyAtOrBefore(const ZuvoVideo *v, uint32_t frame, bool other) {
  if (frame == 1) return other ? 0 : 1;
  for (uint32_t k = frame - 1; k >= 2; k--)
    if (IsKey(v, k)) return k;
  return 1; /* frame 1 is taken as a key frame without looking */
}

uint32_t KeyAfter(const ZuvoVideo *v, uint32_t frame) {
  for (uint32_t k = frame + 1; k <= v->frame_count; k++)
    if (IsKey(v, k)) return k;
  return 0;
}

/* One frame further back, then one further forward, ...: the earlier wins on equal distance. */
uint32_t KeyNearest(const ZuvoVideo *v, uint32_t frame) {
  for (uint32_t d = 1;; d++) {
    bool back = d < frame, ahead = d <= v->frame_count - frame;
    if (!back && !ahead) return 0;
    if (back && IsKey(v, frame - d)) return frame - d;
    if (ahead && IsKey(v, frame + d)) return frame + d;
  }
}

/* Frames per second of the playback rate, rounded up; 0 for a rate without a denominator. */
uint32_t FramesPerSecond(const ZuvoVideo *v) {
  if (v->rate_den == 0) return 0;
  return uint32_t((uint64_t(v->rate_num) + v->rate_den - 1) / v->rate_den);
}

/* Decodes from the current frame up to the frame before `frame`, pictures only from `key` on
 * when the switch was turned off for the frames before it.  Runs under the read-ahead task's
 * mutex with sound off, as the player's own reads and decodes would. */
void DecodeUpTo(ZuvoVideo *v, uint32_t frame, uint32_t key, bool pending, uint32_t remembered) {
  ZuvoReader *r = &v->reader;
  if (r->Lock) r->Lock(r);
  bool sound_was_on = v->sound_on != 0;
  if (sound_was_on) ZuvoSetSoundEnabled(v, 0);
  /* Pictures are off exactly for the frames before the key frame: decoding that goes on from a
   * current frame at or after the key decodes its pictures from the start. */
  auto restore = [&] {
    if (pending && v->current_frame >= key) {
      v->decode_pictures = remembered;
      pending = false;
    }
  };
  restore();
  if (v->current_frame != v->last_decoded) ZuvoDecodeFrame(v);
  for (;;) {
    ZuvoAdvanceFrame(v);
    if (v->current_frame >= frame) break;
    restore();
    ZuvoDecodeFrame(v);
  }
  if (pending) v->decode_pictures = remembered;
  if (r->Unlock) r->Unlock(r);
  if (sound_was_on) ZuvoSetSoundEnabled(v, 1);
}

}  // namespace

extern "C" uint32_t ZuvoFindKeyFrame(const ZuvoVideo *v, uint32_t frame, uint32_t mode) {
  if (!v || frame == 0 || frame > v->frame_count) return 0;
  bool other = (mode & ZUVO_KEY_OTHER) != 0;
  if (!other && IsKey(v, frame)) return frame;
  switch (mode & 0x7Fu) {
    case ZUVO_KEY_AT_OR_BEFORE:
      return KeyAtOrBefore(v, frame, other);
    case ZUVO_KEY_AFTER:
      return KeyAfter(v, frame);
    case ZUVO_KEY_NEAREST:
      return KeyNearest(v, frame);
    default:
      return 0;
  }
}

extern "C" void ZuvoGotoFrame(ZuvoVideo *v, uint32_t frame, uint32_t flags) {
  if (!v || v->frame_count == 0) return;
  if (frame == 0) frame = 1;
  if (frame > v->frame_count) frame = v->frame_count;
  v->seeking = 1;
  uint32_t start = frame;
  if (!(flags & ZUVO_GOTO_NO_PREROLL) && v->open_track_count) {
    uint32_t second = FramesPerSecond(v);
    start = frame > second ? frame - second : 1;
  }
  if (v->current_frame == frame) {
    v->seeking = 0;
    return;
  }
  if ((flags & ZUVO_GOTO_KEY) && (flags & ZUVO_GOTO_NO_PREROLL)) {
    ZuvoFetchFrameData(v, frame);
    v->seeking = 0;
    return;
  }
  uint32_t key = (flags & ZUVO_GOTO_KEY) ? frame : ZuvoFindKeyFrame(v, frame, ZUVO_KEY_AT_OR_BEFORE);
  bool pending = false;
  uint32_t remembered = v->decode_pictures;
  if (key > start) {
    /* the frames from the start to the key give their sound only */
    pending = true;
    v->decode_pictures = 0;
  } else {
    start = key;
  }
  if (frame < v->current_frame || start > v->current_frame) {
    ZuvoFetchFrameData(v, start);
    if (start == frame) {
      if (pending) v->decode_pictures = remembered;
      v->seeking = 0;
      return;
    }
  }
  DecodeUpTo(v, frame, key, pending, remembered);
  v->seeking = 0;
}
