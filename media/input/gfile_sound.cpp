// Sound-only inputs: a WAVE file is recognised by its header and handed to the sound probe,
// which opens the sound source to learn the input's length.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"
#include "util/olmfile.h"

namespace {
void close_sound(GFile *g) {
  utilfree(g->frame_buffer);
  g->frame_buffer = nullptr;
}
// No reader writes the 4 x 4 frame of a sound-only input: it stays black.
int read_sound(GFile *g, const GFileFilters *) {
  if (!g->frame_buffer) g->frame_buffer = static_cast<uint8_t *>(GFileAllocZero(16));
  if (g->frame_buffer) GFileSetFrame(g, g->frame_buffer, 4, 8);
  return 0;
}
}  // namespace

const GFileReaderOps GFileSoundReader = {GFILE_TYPE_SOUND, close_sound, nullptr, read_sound};

GFileProbeResult GFileProbeWave(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!GFileProbeName(name, in, ".wav")) return GFILE_PROBE_NONE;
  OLMFile *f = OLMFileOpen(1024, name, OLMFILE_READ);
  if (!f) return GFILE_PROBE_NONE;
  char head[12] = {};
  OLMFileGet(f, head, sizeof head);
  OLMFileClose(f);
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return GFILE_PROBE_NONE;
  GFileCopyName(g->type_name, sizeof g->type_name, "Wave");
  return GFILE_PROBE_TO_SOUND;
}

// The sound sources are not part of this build yet: nothing opens as sound only.
GFileProbeResult GFileProbeSound(GFile *, const GFileProbeInput *) { return GFILE_PROBE_NONE; }
