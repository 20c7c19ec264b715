// QuickTime movies as input: the frames of the movie's first visual track through QTFile, in
// 32-bit pixels; a visual track that is not a video track is stepped at the playback rate.
#include <cstring>

#include "media/input/gfile_internal.h"
#include "platform/quicktime/quicktime.h"

namespace {

void close_quicktime(GFile *g) {
  QTFileClose(g->quicktime);
  g->quicktime = nullptr;
}

// The movie goes to the range's first frame on the first read after an open or a rewind; a
// frame whose sample is damaged comes out black.
int read_quicktime(GFile *g, const GFileFilters *) {
  QTFile *q = g->quicktime;
  if (!g->first_read_done) QTFileGoto(q, g->first_frame_index);
  QTFileGet(q);
  g->frame_bytes = q->frame_data_size;
  GFileSetFrame(g, q->pixels, int32_t(q->row_bytes), q->bits);
  return 0;
}

uint32_t rate_part(int32_t v) { return v > 0 ? uint32_t(v) : 0; }

// A name with an extension is tried whatever the extension; without one, the name with
// ".mov" must exist.
InputProbeResult open_movie(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  if (!in->has_extension && !GFileProbeExists(in, name)) return INPUT_PROBE_NONE;
  if (InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  QTFile *q = QTFileOpen(name, rate_part(in->playback_num), rate_part(in->playback_den));
  if (!q) return INPUT_PROBE_NONE;
  std::strcpy(g->name, name);
  g->quicktime = q;
  GFileSetType(g, GFILE_TYPE_QUICKTIME, "QuickTime");
  g->source_width = q->width;
  g->source_height = q->height;
  g->frame_count = q->frame_count;
  GFileSetSourceRate(g, q->rate_numerator, q->rate_denominator);
  g->bits_per_pixel = q->bits;
  g->has_sound = q->has_sound;
  g->has_alpha = q->has_alpha;
  return INPUT_PROBE_OPENED;
}

}  // namespace

const GFileReaderOps GFileQuickTimeReader = {GFILE_TYPE_QUICKTIME, close_quicktime, nullptr, read_quicktime};

// With alpha wanted, movies come ahead of PNG stills; a name whose movie does not exist goes
// on with PNG.
InputProbeResult GFileProbeQuickTimeAlpha(GFile *g, const GFileProbeInput *in) {
  if (!(in->flags & GFILE_ALPHA)) return INPUT_PROBE_NONE;
  return open_movie(g, in);
}

InputProbeResult GFileProbeQuickTime(GFile *g, const GFileProbeInput *in) { return open_movie(g, in); }
