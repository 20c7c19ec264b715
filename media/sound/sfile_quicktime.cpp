// QuickTime movies: one sound track read through the QuickTime reader, which delivers the
// source format (unsigned 8-bit or little-endian signed 16-bit) itself.
#include <cstring>

#include "media/frame_period.h"
#include "media/input/probe_refusals.h"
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

const SFileReaderOps SFileQuickTimeReader = {read_quicktime, rewind_quicktime, close_quicktime};

// The last probe: a movie that does not open fails the whole open with the general message.
SFileProbeResult SFileProbeQuickTime(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!SFileProbeName(name, in, ".mov") || QuickTimeRefuses(FilePeekOf(in->peeks, name)))
    return SFILE_PROBE_NONE;
  QTSFile *q = QTSFileOpen(name, in->track);
  if (!q) return SFILE_PROBE_NONE;
  if (!SFileSetSourceFormat(s, q->sample_rate, q->sample_bits, q->channels, in->callback)) {
    QTSFileClose(q);
    return SFILE_PROBE_FAILED;
  }
  std::strcpy(s->name, name);
  s->quicktime = q;
  s->kind = SFILE_KIND_QUICKTIME;
  SFileSetTypeName(s, "QuickTime");
  s->block_size = kBlockSize;
  s->total = q->total_bytes;
  // Frames of the movie's video track, for start and end given in frames.
  out->frame_period = uint32_t(FramePeriod(q->rate_numerator, q->rate_denominator));
  return SFILE_PROBE_OPENED;
}
