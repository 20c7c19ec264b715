// Vantor movies as input: 8-bit frames with a palette, opened by name or, for a movie appended
// to a program file, from a descriptor at the movie's first byte.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"
#include "vantor/vantor.h"

namespace {

void take(GFile *g, Vant *v) {
  g->vant = v;
  GFileSetType(g, GFILE_TYPE_VANTOR, "Vantor");
  g->frame_count = v->header.frame_count;
  g->source_width = v->header.width;
  g->source_height = v->header.height;
  GFileSetFrameTime(g, v->header.frame_rate);
  g->bits_per_pixel = 8;
  g->source_pitch = int32_t(v->header.width);
  g->has_sound = 0;
  for (int t = 0; t < 7; ++t) {
    g->track_formats[t] = v->header.track_formats[t];
    if (g->track_formats[t]) g->has_sound = 1;
  }
}

void close_vantor(GFile *g) {
  VantClose(g->vant);
  g->vant = nullptr;
  utilfree(g->frame_buffer);
  g->frame_buffer = nullptr;
}

void rewind_vantor(GFile *g) { VantGotoFrame(g->vant, 1); }

void pass_vantor(GFile *g) {
  if (VantProcessFrame(g->vant) == VANT_FRAME_DAMAGED) GFileReadFailed(g, GFILE_GUARD_VANTOR_SKIP);
  VantAdvanceFrame(g->vant);
}

// A damaged frame is used as far as it decoded, and the reader moves on.
int read_vantor(GFile *g, const GFileFilters *) {
  Vant *v = g->vant;
  const uint32_t w = g->source_width, h = g->source_height;
  if (!g->frame_buffer) {
    g->frame_buffer = static_cast<uint8_t *>(GFileAllocZero(uint64_t(w) * h));
    if (!g->frame_buffer) return 0;
    VantSetDestination(v, 0, 0, w, h, g->frame_buffer, 0);
  }
  int changed = GFileSkipFrames(g, pass_vantor);
  if (VantProcessFrame(v) == VANT_FRAME_DAMAGED) GFileReadFailed(g, GFILE_GUARD_VANTOR);
  g->frame_bytes = v->current_frame_size;
  if (v->new_palette || changed) {
    GFileTakeRgbPalette(g, v->palette, 256);
    changed = GFILE_READ_CHANGED;
  }
  GFileSetFrame(g, g->frame_buffer, int32_t(w), 8);
  VantAdvanceFrame(v);
  return changed;
}

}  // namespace

const GFileReaderOps GFileVantorReader = {GFILE_TYPE_VANTOR, close_vantor, rewind_vantor, read_vantor};

InputProbeResult GFileProbeVantor(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in) || InputLookRefuses(in, name))
    return INPUT_PROBE_NONE;
  Vant *v = VantOpen(name, 0, 0);
  if (!v) return INPUT_PROBE_NONE;
  std::strcpy(g->name, name);
  take(g, v);
  return INPUT_PROBE_OPENED;
}

int GFileOpenVantorAt(GFile *g, int fd) {
  Vant *v = VantOpenHandle(fd, 0, 0);
  if (!v) return 0;
  take(g, v);
  return 1;
}
