// Zuvo movies: one sound track, decoded frame by frame through an extraction track with
// picture decoding switched off.
#include <cstring>

#include "media/frame_period.h"
#include "media/message.h"
#include "media/sound/sfile_internal.h"
#include "decoder/zuvo_playback.h"
#include "media/zuvo/zuvo_input.h"

namespace {

constexpr uint32_t kOpenFlags = ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS;

// The current frame's sound, then on to the next frame.
uint32_t frame_sound(SFile *s, uint8_t *dst, uint32_t room, bool *last) {
  ZuvoVideo *v = s->zuvo;
  const uint32_t got = ZuvoExtractFrameSound(s->zuvo_track, dst, room);
  *last = v->current_frame >= v->frame_count;
  if (!*last) ZuvoAdvanceFrame(v);
  return got;
}

// A track that could not be opened again at a rewind gives nothing.
uint32_t read_zuvo(SFile *s, uint8_t *dst, uint32_t room) {
  return s->zuvo_track ? SFileReadFrames(s, dst, room, frame_sound) : 0;
}

// The track's decoder starts afresh too, so the first frame is not faded into the sound that
// came before the rewind.
void rewind_zuvo(SFile *s) {
  const uint32_t index = s->zuvo_track->track_index;
  ZuvoExtractClose(s->zuvo_track);
  ZuvoGotoFrame(s->zuvo, 0, ZUVO_GOTO_KEY);
  s->zuvo_track = ZuvoExtractOpen(s->zuvo, index);
  if (!s->zuvo_track) s->source_done = 1;
}

void close_zuvo(SFile *s) {
  ZuvoExtractClose(s->zuvo_track);
  ZuvoClose(s->zuvo);
  s->zuvo_track = nullptr;
  s->zuvo = nullptr;
}

}  // namespace

constexpr uint32_t kMaxFrameSound = 256u << 20;

const SFileReaderOps SFileZuvoReader = {SFILE_KIND_ZUVO, read_zuvo, rewind_zuvo, close_zuvo};

InputProbeResult SFileTakeZuvo(SFile *s, ZuvoVideo *v, const SFileProbeInput *in,
                               SFileProbeOutput *out) {
  ZuvoSetVideoDecoding(v, 0);
  ZuvoExtractTrack *t = ZuvoExtractOpen(v, in->track);
  if (!t) {
    OLMMessage(in->callback, OLM_MESSAGE_ERROR, "No sound found in the Zuvo file.");
    ZuvoClose(v);
    return INPUT_PROBE_FAILED;
  }
  if (!SFileSetSourceFormat(s, t->rate, t->bits, t->channels, in->callback)) {
    ZuvoExtractClose(t);
    ZuvoClose(v);
    return INPUT_PROBE_FAILED;
  }
  // A frame's sound is read whole into the block; a header claiming more than a quarter of a
  // gigabyte of it for one frame is damaged, and taking it would ask for gigabytes of memory.
  if (t->buffer_size > kMaxFrameSound) {
    OLMMessage(in->callback, OLM_MESSAGE_ERROR, "No sound found in the Zuvo file.");
    ZuvoExtractClose(t);
    ZuvoClose(v);
    return INPUT_PROBE_FAILED;
  }
  s->zuvo = v;
  s->zuvo_track = t;
  s->kind = SFILE_KIND_ZUVO;
  // Room for the largest frame's sound behind a leftover of less than one sample frame.
  s->block_size = t->buffer_size + s->source_bytes_per_frame;
  const uint32_t period = uint32_t(FramePeriod(v->rate_num, v->rate_den));
  out->frame_period = period;
  // An estimate from the frame period: the last frame's sound ends the source.
  const uint64_t per_second = uint64_t(s->source_rate) * s->source_bytes_per_frame;
  s->total = per_second * v->frame_count * period / 100000 & ~uint64_t(3);
  s->open_end = 1;
  return INPUT_PROBE_OPENED;
}

InputProbeResult SFileProbeZuvo(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  ZuvoSelectSoundTracks(0, nullptr);
  if (InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  ZuvoVideo *v = ZuvoOpen(name, kOpenFlags);
  if (!v) return INPUT_PROBE_NONE;
  std::strcpy(s->name, name);
  return SFileTakeZuvo(s, v, in, out);
}
