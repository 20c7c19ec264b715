// Sources whose readers are not part of this build yet.  Their probes find nothing, so the
// open goes on with the next kind; each is replaced here by its reader's own file when it
// lands.
#include "media/sound/sfile_internal.h"

namespace {

uint32_t read_nothing(SFile *, uint8_t *, uint32_t) { return 0; }
void nothing(SFile *) {}

}  // namespace

const SFileReaderOps SFileQuickTimeReader = {read_nothing, nothing, nothing};

SFileProbeResult SFileProbeQuickTime(SFile *, const SFileProbeInput *, SFileProbeOutput *) {
  return SFILE_PROBE_NONE;
}
