// Zuvo movies as input: opened without service threads or sound outputs, with the alpha plane
// kept and no sound track selected (sound is read through the extraction calls).
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_video.h"
#include "display/zuvo_pixel.h"
#include "media/input/gfile_internal.h"
#include "media/zuvo/zuvo_input.h"

namespace {

constexpr uint32_t kOpenFlags = ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_ALPHA | ZUVO_OPEN_SELECT_TRACKS;
// From a program file: read from the descriptor's position, without filling the ring first.
constexpr uint32_t kHandleFlags = kOpenFlags | ZUVO_OPEN_HANDLE | ZUVO_OPEN_NO_FILL;

void take(GFile *g, ZuvoVideo *v) {
  g->zuvo = v;
  GFileSetType(g, GFILE_TYPE_ZUVO, "Zuvo");
  g->source_width = v->width;
  g->source_height = v->height;
  g->frame_count = v->frame_count;
  GFileSetSourceRate(g, v->rate_num, v->rate_den);
  g->has_alpha = (v->flags & ZUVO_OPEN_ALPHA) ? 1 : 0;
  g->bits_per_pixel = 32;
  g->has_sound = v->track_count ? 1 : 0;
  // The record keeps the format words of the first 7 tracks and the ids of the first 8.
  for (uint32_t t = 0; t < v->track_count && t < 8; ++t) {
    if (t < 7) g->track_formats[t] = ZuvoTrackFormat(v, t);
    g->track_ids[t] = ZuvoTrackId(v, t);
  }
}

void close_zuvo(GFile *g) {
  ZuvoClose(g->zuvo);
  g->zuvo = nullptr;
  utilfree(g->zuvo_frame);
  g->zuvo_frame = nullptr;
}

void rewind_zuvo(GFile *g) { ZuvoGotoFrame(g->zuvo, 1, ZUVO_GOTO_KEY); }

void pass_zuvo(GFile *g) {
  if (ZuvoDecodeFrame(g->zuvo)) GFileReadFailed(g, GFILE_GUARD_ZUVO_SKIP);
  ZuvoAdvanceFrame(g->zuvo);
}

// A movie stopped on a read error gives the frame as far as it was decoded, and moves on.
int read_zuvo(GFile *g, const GFileFilters *) {
  ZuvoVideo *v = g->zuvo;
  const uint32_t w = g->source_width, h = g->source_height, pitch = w * 4;
  if (!g->zuvo_frame) {
    g->zuvo_frame = static_cast<uint32_t *>(GFileAllocZero(uint64_t(pitch) * h));
    if (!g->zuvo_frame) return 0;
  }
  const int changed = GFileSkipFrames(g, pass_zuvo);
  if (ZuvoDecodeFrame(v)) GFileReadFailed(g, GFILE_GUARD_ZUVO);
  uint8_t *buffer = reinterpret_cast<uint8_t *>(g->zuvo_frame);
  // The whole picture on the first read after an open or a rewind, its changes afterwards.
  const bool whole = !g->first_read_done;
  ZuvoConvertFrame(v, buffer, int32_t(pitch), h, 0, 0,
                   ZUVO_PIXEL_BGRA32 | ZUVO_CONV_NEVER_SKIP | (whole ? ZUVO_CONV_WHOLE_RECT : 0u));
  g->frame_bytes = v->frame_bytes;
  GFileSetFrame(g, buffer, int32_t(pitch), 32);
  ZuvoAdvanceFrame(v);
  return changed;
}

}  // namespace

const GFileReaderOps GFileZuvoReader = {GFILE_TYPE_ZUVO, close_zuvo, rewind_zuvo, read_zuvo};

InputProbeResult GFileProbeZuvo(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  ZuvoSelectSoundTracks(0, nullptr);
  if (InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  ZuvoVideo *v = ZuvoOpen(name, kOpenFlags);
  if (!v) return INPUT_PROBE_NONE;
  std::strcpy(g->name, name);
  take(g, v);
  return INPUT_PROBE_OPENED;
}

int GFileOpenZuvoAt(GFile *g, int fd) {
  ZuvoSelectSoundTracks(0, nullptr);
  ZuvoVideo *v = ZuvoOpenHandle(fd, kHandleFlags);
  if (!v) return 0;
  take(g, v);
  return 1;
}
