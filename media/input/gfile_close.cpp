// GFileClose and GFileReset: each reader lets go of its own fields through its seam, then the
// parts every record may hold.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"
#include "media/image/scaler.h"
#include "platform/files/files.h"
#include "util/olmfile.h"

const GFileReaderOps *GFileReaderOf(uint32_t type) {
  if (type == 0) return nullptr;
  // Type 0 has no reader; every type below GFILE_TYPE_AVI shares the still reader, and the others
  // are found by matching the type of each format's picture_reader.
  if (type < GFILE_TYPE_AVI) return &GFileStillReader;
  for (size_t i = 0; i < kInputFormatCount; ++i) {
    const GFileReaderOps *reader = kInputFormats[i].picture_reader;
    if (reader && reader->type == type) return reader;
  }
  return nullptr;
}

// A null record is accepted. The reader's own close runs first, then the parts every record may
// hold. The twin and member records are closed recursively through this same function.
void GFileClose(GFile *g) {
  if (!g) return;
  const GFileReaderOps *reader = GFileReaderOf(g->type);
  if (reader && reader->close) reader->close(g);
  if (g->program_file >= 0) zuvo_file_close(g->program_file);
  utilfree(g->output);
  utilfree(g->spare_output);
  utilfree(g->remap);
  GFileReleaseCache(g);
  utilfree(g->histogram);
  GFileClose(g->twin);
  OLMFileClose(g->list_file);
  GFileClose(g->member);
  utilfree(g->work[0]);
  utilfree(g->work[1]);
  ScalerClose(g->scalers[0]);
  ScalerClose(g->scalers[1]);
  // The record is zeroed before it is freed.
  std::memset(g, 0, sizeof *g);
  utilfree(g);
}

// Rewinds a record to its first frame while keeping it open. Its counters, palettes and output are
// cleared, and the reader's rewind runs if it has one.
void GFileReset(GFile *g) {
  if (!g) return;
  g->frames_read = 0;
  g->frames_delivered = 0;
  g->finished = 0;
  g->first_read_done = 0;
  g->frame_held = 0;
  g->frames_until_analysis = 0;
  std::memset(g->output_palette, 0, sizeof g->output_palette);
  std::memset(g->source_palette, 0, sizeof g->source_palette);
  // Clears the output to black, pitch by window height.
  if (g->output) std::memset(g->output, 0, size_t(g->output_pitch) * g->window_height);
  const GFileReaderOps *reader = GFileReaderOf(g->type);
  if (reader && reader->rewind) reader->rewind(g);
  GFileClose(g->twin);
  // The twin and member are freed by GFileClose, so their pointers are nulled to keep them from
  // pointing at freed records.
  g->twin = nullptr;
  GFileListRewind(g);
  GFileClose(g->member);
  g->member = nullptr;
  g->reserve_toggle = 0;
  // The start of the palette range returns to the configured first colour.
  g->first_index = g->first_colour;
}
