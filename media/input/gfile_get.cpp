// GFileGet: the next output frame, converted from the current source frame into the output
// buffer at the picture's place in the window, as 32-bit pixels or as palette indices.
#include <cstdio>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/input/gfile_internal.h"

namespace {

// The converter of 8-bit output, after the palette work the frame needs; null when the
// analysis twin cannot be opened.
GFileLineConverter palette_converter(GFile *g, const GFileFilters *f, int changed, bool *failed) {
  const bool analysis = g->palette_file[0] || g->palette_mode != 0 || g->line_depth > 8 ||
                        g->analysis_interval < 32000;
  if (!analysis) {
    std::memcpy(g->output_palette, g->source_palette, sizeof g->output_palette);
    if (g->static_colour_mode != 1 && g->first_index == 0 && g->colour_count == 256) return GFileCopyIndices;
  } else {
    int r = GFileAnalyse(g, f);
    if (r < 0) {
      *failed = true;
      return nullptr;
    }
    changed |= r;
    if (g->line_depth > 8) {
      GFilePrepareCache(g, changed);
      return g->colour_cache ? GFileCacheConverter(g) : nullptr;
    }
  }
  GFilePrepareRemap(g, changed);
  return g->remap ? GFileRemapIndices : nullptr;
}

void progress(GFile *g, bool *cancel) {
  if (!g->callback) return;
  const uint64_t num = uint64_t(g->output_rate_num) * g->playback_rate_den;
  const uint64_t den = uint64_t(g->playback_rate_num) * g->output_rate_den;
  const uint64_t current = GFileMulDiv(uint64_t(g->frames_read) + g->first_frame_index, num, den) + 1;
  const uint64_t total = GFileMulDiv(uint64_t(g->frame_count) + g->first_frame_index, num, den);
  char text[GFILE_STATUS_SIZE + 64];
  std::snprintf(text, sizeof text, "%s frame %llu of %llu...", g->status_text,
                static_cast<unsigned long long>(current), static_cast<unsigned long long>(total));
  *cancel = OLMMessage(g->callback, OLM_MESSAGE_NOTICE, "%s", text) != 0;
}

// The output buffer, made and zeroed on the first call; false (said) when it cannot be.
bool make_output(GFile *g) {
  if (g->output) return true;
  // 32-bit output has four bytes a pixel.
  if (g->true_colour) g->output_pitch *= 4;
  g->output = static_cast<uint8_t *>(GFileAllocZero(GFileOutputBytes(g)));
  if (g->output) return true;
  if (g->true_colour) g->output_pitch /= 4;
  OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Out of memory");
  return false;
}

}  // namespace

uint8_t GFileGet(GFile *g, uint32_t median, uint32_t soften, uint32_t level, int32_t brightness,
                 float gamma, uint32_t black) {
  if (!g) return 0;
  if (level > 128) level = 128;
  GFileSquares();
  bool cancel = false;
  progress(g, &cancel);
  if (cancel) return 0;
  const GFileFilters f = {median, soften, level, brightness, gamma, black};
  // A list hands the offer on to its member once it has placed it.
  if (g->type != GFILE_TYPE_LIST) GFileOfferDirect(g, g, &f);
  const int changed = GFileNextFrame(g, &f);
  g->direct_frame = g->direct_sure = nullptr;
  // A frame that could not be read leaves the previous output frame standing.
  if (!g->line_pointer) return make_output(g) ? 1 : 0;
  if (GFileTakeDirectFrame(g)) return 1;
  GFileLineConverter convert;
  if (g->true_colour) {
    convert = GFileTrueColourConverter(g);
  } else {
    // The palette work comes first: the first analysis has no output frame to keep stable.
    bool failed = false;
    convert = palette_converter(g, &f, changed, &failed);
    if (failed) return 0;
  }
  if (!make_output(g)) return 0;
  if (!convert) return 1;
  const uint32_t bytes = g->true_colour ? 4 : 1;
  uint8_t *dst = g->output + size_t(uint32_t(-g->left_margin)) * bytes +
                 size_t(uint32_t(-g->top_margin)) * g->output_pitch;
  const uint8_t *src = g->line_pointer;
  for (uint32_t y = 0; y < g->visible_height; ++y) {
    convert(g, dst, src, g->visible_width);
    src += g->source_pitch;
    dst += g->output_pitch;
  }
  return 1;
}
