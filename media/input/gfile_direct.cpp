// Direct frames: a reader that can decode its frame as 32-bit output pixels (JPEG and PNG stills,
// Motion JPEG) writes it straight into the output's layout: into the output itself when the
// decode can no longer fail before its rows, else into a second output frame, which then
// becomes the output.  A frame that fails leaves the output as it was, as any missing frame
// does; the second frame's margins stay black as the output's do.
#include <cstring>
#include <utility>

#include "media/input/gfile_internal.h"

namespace {

uint8_t *visible_start(const GFile *g, uint8_t *frame) {
  return frame + size_t(uint32_t(-g->left_margin)) * 4 + size_t(uint32_t(-g->top_margin)) * g->output_pitch;
}

}  // namespace

uint64_t GFileOutputBytes(const GFile *g) {
  // The buffer's rows are rounded up to 4 bytes, and its height to 4 rows.
  return uint64_t(g->output_pitch) * ((uint64_t(g->window_height) + 3) & ~uint64_t(3));
}

void GFileOfferDirect(GFile *g, GFile *r, const GFileFilters *f) {
  r->direct_frame = r->direct_sure = nullptr;
  r->direct_pitch = int32_t(g->output_pitch);
  if (!g->true_colour || !g->output) return;
  const uint32_t w = r->source_width, h = r->source_height;
  if (r->scaled_width != w || r->scaled_height != h || !GFileChainPasses(r, f, w, h, w, h) ||
      g->crop_x || g->crop_y || g->visible_width != w || g->visible_height != h)
    return;
  if (!g->spare_output) g->spare_output = static_cast<uint8_t *>(GFileAllocZero(GFileOutputBytes(g)));
  if (!g->spare_output) return;
  r->direct_frame = visible_start(g, g->spare_output);
  r->direct_sure = visible_start(g, g->output);
}

bool GFileTakeDirectFrame(GFile *g) {
  if (!g->true_colour || !g->output || g->line_depth != 32 ||
      g->source_pitch != int32_t(g->output_pitch))
    return false;
  if (g->spare_output && g->line_pointer == visible_start(g, g->spare_output)) {
    std::swap(g->output, g->spare_output);
    return true;
  }
  return g->line_pointer == visible_start(g, g->output);
}

void GFileClearOutput(GFile *g) {
  if (g->output) std::memset(g->output, 0, size_t(g->output_pitch) * g->window_height);
  if (g->spare_output) std::memset(g->spare_output, 0, size_t(g->output_pitch) * g->window_height);
}
