// FLIC animations as input: 8-bit frames with a palette.  The reader draws each frame as a
// delta of the one before into a buffer of its padded size, so the buffer is kept from frame to
// frame and its pitch is the padded width.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/file_peek.h"
#include "media/input/gfile_internal.h"
#include "media/readers/flic.h"

namespace {

// The reader opens the name, or a name without an extension with .flc and then with .fli, and
// refuses a file whose header fails its check before anything else.  False when the looks at
// those names show that it would refuse.
bool may_open(const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  InputProbeName(name, in);
  if (FilePeekOf(in->peeks, name).missing() && !in->has_extension) InputProbeName(name, in, ".fli");
  return !InputLookRefuses(in, name);
}

void close_flic(GFile *g) {
  OLMFlicClose(g->flic);
  g->flic = nullptr;
  utilfree(g->frame_buffer);
  g->frame_buffer = nullptr;
}

// Back to the start, so that the next read decodes frame 1 (going to frame 1 would decode it
// now and make the next read give frame 2).
void rewind_flic(GFile *g) {
  FlicFile *r = g->flic;
  OLMFileSetPos(r->file, r->first_frame_offset);
  r->frames_decoded = 0;
}

void pass_flic(GFile *g) { OLMFlicGetNext(g->flic, g->frame_buffer); }

int read_flic(GFile *g, const GFileFilters *) {
  FlicFile *r = g->flic;
  if (!g->frame_buffer) {
    g->frame_buffer = static_cast<uint8_t *>(GFileAllocZero(uint64_t(r->padded_width) * r->padded_height));
    if (!g->frame_buffer) return 0;
  }
  // The first read after an open or a rewind takes the palette whatever the frame holds: the
  // record's palette was cleared, the reader's was not.
  int changed = g->first_read_done ? 0 : GFILE_READ_CHANGED;
  GFileSkipFrames(g, pass_flic);
  const uint32_t decoded = r->frames_decoded;
  if (OLMFlicGetNext(r, g->frame_buffer) == 2) changed = GFILE_READ_CHANGED;
  // A frame that the header counts but the file does not hold (its header is past the end)
  // is no frame: the previous output frame stands, without the work of a frame of the
  // header's size.
  if (r->frames_decoded == decoded) return changed;
  g->frame_bytes = r->data_size;
  if (changed) GFileTakeRgbPalette(g, OLMFlicGetPalette(r), 256);
  GFileSetFrame(g, g->frame_buffer, int32_t(r->padded_width), 8);
  return changed;
}

}  // namespace

const GFileReaderOps GFileFlicReader = {GFILE_TYPE_FLIC, close_flic, rewind_flic, read_flic};

InputProbeResult GFileProbeFlic(GFile *g, const GFileProbeInput *in) {
  // The reader adds .flc, then .fli, to a name without an extension; either must fit the
  // record's name.
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in) || !may_open(in)) return INPUT_PROBE_NONE;
  FlicFile *r = OLMFlicOpen(in->name);
  if (!r) return INPUT_PROBE_NONE;
  g->flic = r;
  GFileSetType(g, GFILE_TYPE_FLIC, "Flic");
  OLMFlicGetName(r, g->name);
  g->frame_count = r->frame_count;
  g->source_width = r->width;
  g->source_height = r->height;
  GFileSetFrameTime(g, r->frame_period);
  g->bits_per_pixel = 8;
  g->source_pitch = int32_t(r->padded_width);
  return INPUT_PROBE_OPENED;
}
