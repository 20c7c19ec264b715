// QuickTime movies: one sound track read through the QuickTime reader, which delivers the
// source format (unsigned 8-bit or little-endian signed 16-bit) itself.
#include <cstring>

#include "media/frame_period.h"
#include "media/sound/sfile_internal.h"
#include "platform/quicktime/quicktime.h"

namespace {

constexpr uint32_t kBlockSize = 16384;

uint32_t read_quicktime(SFile *s, uint8_t *dst, uint32_t room) {
  return s->quicktime ? QTSFileGet(s->quicktime, dst, room) : 0;
}

void rewind_quicktime(SFile *s) {
  if (s->quicktime) QTSFileGoto(s->quicktime, s->quicktime_start);
}

void close_quicktime(SFile *s) {
  QTSFileClose(s->quicktime);
  s->quicktime = nullptr;
}

}  // namespace

const SFileReaderOps SFileQuickTimeReader = {SFILE_KIND_QUICKTIME, read_quicktime, rewind_quicktime,
                                             close_quicktime};

// The last probe: a movie that does not open fails the whole open with the general message.
InputProbeResult SFileProbeQuickTime(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in) || InputLookRefuses(in, name))
    return INPUT_PROBE_NONE;
  QTSFile *q = QTSFileOpen(name, in->track);
  if (!q) return INPUT_PROBE_NONE;
  if (!SFileSetSourceFormat(s, q->sample_rate, q->sample_bits, q->channels, in->callback)) {
    QTSFileClose(q);
    return INPUT_PROBE_FAILED;
  }
  std::strcpy(s->name, name);
  s->quicktime = q;
  s->kind = SFILE_KIND_QUICKTIME;
  SFileSetTypeName(s, "QuickTime");
  s->block_size = kBlockSize;
  s->total = q->total_bytes;
  // Frames of the movie's video track, for start and end given in frames.
  out->frame_period = uint32_t(FramePeriod(q->rate_numerator, q->rate_denominator));
  return INPUT_PROBE_OPENED;
}
