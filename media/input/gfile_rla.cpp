// RLA and RPF stills as input: one 32-bit frame with alpha at the default rate, as wide as
// the picture and the extra images beside it.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"
#include "media/readers/rla.h"

namespace {

void close_rla(GFile *g) {
  RLAClose(g->rla);
  g->rla = nullptr;
  utilfree(g->rla_frame);
  g->rla_frame = nullptr;
}

int read_rla(GFile *g, const GFileFilters *) {
  RLAFile *r = g->rla;
  const uint32_t pitch = r->output_width * 4;
  if (!g->rla_frame) {
    g->rla_frame = static_cast<uint32_t *>(GFileAllocZero(uint64_t(pitch) * r->height));
    if (!g->rla_frame) return 0;
  }
  uint8_t *buffer = reinterpret_cast<uint8_t *>(g->rla_frame);
  RLAGetFrame(r, buffer, int32_t(pitch));
  g->frame_bytes = r->file_size > UINT32_MAX ? UINT32_MAX : uint32_t(r->file_size);
  GFileSetFrame(g, buffer, int32_t(pitch), 32);
  return 0;
}

}  // namespace

// The frame side reads the still again after a rewind.
const GFileReaderOps GFileRlaReader = {GFILE_TYPE_RLA, close_rla, nullptr, read_rla};

InputProbeResult GFileProbeRla(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in) || InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  RLAFile *r = RLAOpen(name);
  if (!r) return INPUT_PROBE_NONE;
  std::strcpy(g->name, name);
  g->rla = r;
  GFileSetType(g, GFILE_TYPE_RLA, "RLA still image");
  g->source_width = r->output_width;
  g->source_height = r->height;
  g->frame_count = 1;
  GFileSetSourceRate(g, GFILE_DEFAULT_RATE, 1);
  g->bits_per_pixel = 32;
  g->has_alpha = 1;
  return INPUT_PROBE_OPENED;
}
