// Sound-only inputs: a WAVE file is recognised by its header and handed to the sound-only
// opener, which opens the sound source to learn the input's length.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/file_peek.h"
#include "media/input/gfile_internal.h"
#include "media/sound/sfile_internal.h"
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

InputProbeResult GFileProbeWave(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  // The header check on the look at the file, or on the file where the look tells nothing
  // (zeros past the end of a shorter file).
  if (InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  if (!FilePeekOf(in->peeks, name).read()) {
    OLMFile *f = OLMFileOpen(1024, name, OLMFILE_READ);
    if (!f) return INPUT_PROBE_NONE;
    const uint32_t riff = OLMFileGet32(f);
    OLMFileGet32(f);
    const uint32_t form = OLMFileGet32(f);
    OLMFileClose(f);
    if (!SFileWaveForm(riff, form)) return INPUT_PROBE_NONE;
  }
  GFileCopyName(g->type_name, sizeof g->type_name, "Wave");
  // The sound probe opens the file found here (with the extension added).
  std::strcpy(g->name, name);
  return INPUT_PROBE_TO_SOUND;
}

// Anything that the sound openers of the table open is a sound-only input: a black 4 x 4 frame
// at 15 frames a second for as long as the sound lasts.  The sound source is opened with the
// looks that the picture openers took, so a format whose header check refused the file costs
// nothing more.  The record's name is the name as given or, after the WAVE header check, the
// file it found.
InputProbeResult GFileProbeSound(GFile *g, const GFileProbeInput *in) {
  SFileOpenContext context;
  context.peeks = in->peeks;
  SFile *s = SFileOpenIn(context, g->name, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  if (!s) return INPUT_PROBE_NONE;
  GFileSetType(g, GFILE_TYPE_SOUND, "Sound-only");
  GFileCopyName(g->name, sizeof g->name, s->name);
  const uint64_t per_second = uint64_t(s->output_rate) * s->output_bytes_per_frame;
  const uint64_t frames = GFileMulDiv(s->total, GFILE_DEFAULT_RATE, per_second ? per_second : 1) + 1;
  g->frame_count = uint32_t(frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : frames);
  g->source_width = g->source_height = 4;
  g->source_pitch = 4;
  g->bits_per_pixel = 8;
  GFileSetSourceRate(g, GFILE_DEFAULT_RATE, 1);
  g->has_sound = 1;
  SFileClose(s);
  return INPUT_PROBE_OPENED;
}
