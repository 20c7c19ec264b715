// Vantor movies: one sound track, read frame by frame through the Vantor library.
#include <cstring>

#include "media/message.h"
#include "media/sound/sfile_internal.h"
#include "vantor/vantor.h"

namespace {

// Track slots searched; a requested track above 7 is clamped to the 7th, so track 9 reads slot
// index 6.
constexpr uint32_t kTracks = 7;
// The format word holds the sample rate in its low 24 bits, the stereo flag in bit 28 and the
// 16-bit flag in bit 29.
constexpr uint32_t kRateMask = 0xFFFFFF;
constexpr uint32_t kStereo = 1u << 28;
constexpr uint32_t kSixteen = 1u << 29;

// The current frame's sound, then on to the next frame.
uint32_t frame_sound(SFile *s, uint8_t *dst, uint32_t room, bool *last) {
  Vant *v = s->vantor;
  const uint32_t got = VantReadTrackSound(v, dst, room, s->vantor_track_bit);
  *last = v->current_frame + 1 >= v->header.frame_count;
  if (!*last) VantAdvanceFrame(v);
  return got;
}

uint32_t read_vantor(SFile *s, uint8_t *dst, uint32_t room) {
  return SFileReadFrames(s, dst, room, frame_sound);
}

void rewind_vantor(SFile *s) { VantGotoFrame(s->vantor, 0); }

void close_vantor(SFile *s) {
  VantClose(s->vantor);
  s->vantor = nullptr;
}

}  // namespace

const SFileReaderOps SFileVantorReader = {SFILE_KIND_VANTOR, read_vantor, rewind_vantor, close_vantor};

InputProbeResult SFileTakeVantor(SFile *s, Vant *v, const SFileProbeInput *in,
                                 SFileProbeOutput *out) {
  const uint32_t *formats = v->header.track_formats;
  uint32_t t = 0;
  if (in->track) {
    // in->track counts from 1; 0 instead searches for the first slot whose format word is nonzero.
    t = (in->track > kTracks ? kTracks : in->track) - 1;
    if (!formats[t]) {
      OLMMessage(in->callback, OLM_MESSAGE_ERROR, "No sound found in the specified Vantor track.");
      // On every failure path v is closed here; on success it is kept in s, so the caller never
      // closes it.
      VantClose(v);
      return INPUT_PROBE_FAILED;
    }
  } else {
    while (t < kTracks && !formats[t]) ++t;
    if (t == kTracks) {
      OLMMessage(in->callback, OLM_MESSAGE_ERROR, "No sound found in the Vantor file.");
      VantClose(v);
      return INPUT_PROBE_FAILED;
    }
    SFileSetTypeName(s, "Vantor");
  }
  const uint32_t format = formats[t];
  if (!SFileSetSourceFormat(s, format & kRateMask, (format & kSixteen) ? 16 : 8,
                            (format & kStereo) ? 2 : 1, in->callback)) {
    VantClose(v);
    return INPUT_PROBE_FAILED;
  }
  s->vantor = v;
  s->vantor_track_bit = VANT_TRACK_BIT(t);
  s->kind = SFILE_KIND_VANTOR;
  const uint64_t per_second = uint64_t(s->source_rate) * s->source_bytes_per_frame;
  // Two seconds of source bytes: 22050 Hz, 16-bit stereo gives 4 bytes per frame, 88200 per
  // second, so a block of 176400.
  s->block_size = uint32_t(2 * per_second);
  const int32_t rate = v->header.frame_rate;
  // A positive frame_rate is scaled by 100 and a negative one is used as its magnitude: 66 gives
  // 6600, -6667 gives 6667, and 0 gives 0, which makes total 0.
  const uint32_t period = rate > 0 ? uint32_t(rate) * 100 : uint32_t(0) - uint32_t(rate);
  out->frame_period = period;
  // Compressed tracks hold the frame period's share of sound per frame; plain tracks are
  // taken the same way.  The length is an estimate: the last frame's sound ends the source.
  s->total = per_second * v->header.frame_count * period / 100000 & ~uint64_t(3);
  s->open_end = 1;
  return INPUT_PROBE_OPENED;
}

InputProbeResult SFileProbeVantor(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in) || InputLookRefuses(in, name))
    return INPUT_PROBE_NONE;
  // A name that cannot be opened yields INPUT_PROBE_NONE rather than FAILED, and s is left
  // untouched.
  Vant *v = VantOpen(name, 0, 0);
  if (!v) return INPUT_PROBE_NONE;
  std::strcpy(s->name, name);
  return SFileTakeVantor(s, v, in, out);
}
