// GFileGet: the next output frame, converted from the current source frame into the output
// buffer at the picture's place in the window, as 32-bit pixels or as palette indices.
#include <cstdio>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"

namespace {

using LineConverter = void (*)(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n);

void true_16(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x) {
    const uint32_t p = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
    out[x] = ((p & 0x1F) << 3) | ((p >> 5 & 0x1F) << 11) | ((p >> 10 & 0x1F) << 19);
  }
}
void true_24(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x)
    out[x] = uint32_t(src[3 * x]) | uint32_t(src[3 * x + 1]) << 8 | uint32_t(src[3 * x + 2]) << 16;
}
void true_32(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) { std::memcpy(dst, src, size_t(n) * 4); }
void true_32_no_alpha(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x) {
    uint32_t p;
    std::memcpy(&p, src + 4 * size_t(x), 4);
    out[x] = p & 0xFFFFFFu;
  }
}
void true_8(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x) {
    const uint8_t *c = g->source_palette + 3 * src[x];
    out[x] = uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16;
  }
}

LineConverter true_colour_converter(const GFile *g) {
  switch (g->line_depth) {
    case 16: return true_16;
    case 24: return true_24;
    case 32: return g->alpha_wanted ? true_32 : true_32_no_alpha;
    default: return true_8;
  }
}

void copy_8(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) { std::memcpy(dst, src, n); }
void remap_8(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) dst[x] = g->remap[src[x]];
}

// The palette entry of the range nearest to an 18-bit colour, searched once per colour.
inline uint8_t cached(const GFile *g, uint32_t index) {
  const uint16_t e = g->colour_cache[index];
  return e >= 256 ? uint8_t(e - 256) : GFileFillCache(g, index);
}
void cache_16(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint32_t p = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
    dst[x] = cached(g, ((p >> 10 & 0x1F) * 2) << 12 | ((p >> 5 & 0x1F) * 2) << 6 | (p & 0x1F) * 2);
  }
}
void cache_24(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint8_t *p = src + 3 * size_t(x);
    dst[x] = cached(g, uint32_t(p[2] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | uint32_t(p[0] >> 2));
  }
}
void cache_32(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint8_t *p = src + 4 * size_t(x);
    dst[x] = cached(g, uint32_t(p[2] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | uint32_t(p[0] >> 2));
  }
}

LineConverter cache_converter(const GFile *g) {
  return g->line_depth == 16 ? cache_16 : g->line_depth == 24 ? cache_24 : cache_32;
}

// The converter of 8-bit output, after the palette work the frame needs; null when the
// analysis twin cannot be opened.
LineConverter palette_converter(GFile *g, const GFileFilters *f, int changed, bool *failed) {
  const bool analysis = g->palette_file[0] || g->palette_mode != 0 || g->line_depth > 8 ||
                        g->analysis_interval < 32000;
  if (!analysis) {
    std::memcpy(g->output_palette, g->source_palette, sizeof g->output_palette);
    if (g->static_colour_mode != 1 && g->first_index == 0 && g->colour_count == 256) return copy_8;
  } else {
    int r = GFileAnalyse(g, f);
    if (r < 0) {
      *failed = true;
      return nullptr;
    }
    changed |= r;
    if (g->line_depth > 8) {
      GFilePrepareCache(g, changed);
      return g->colour_cache ? cache_converter(g) : nullptr;
    }
  }
  GFilePrepareRemap(g, changed);
  return g->remap ? remap_8 : nullptr;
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
  *cancel = GFileMessage(g->callback, OLM_MESSAGE_NOTICE, "%s", text) != 0;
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
  const int changed = GFileNextFrame(g, &f);
  if (!g->output) {
    // The buffer's rows are rounded up to 4 bytes; 32-bit output has four bytes a pixel.
    if (g->true_colour) g->output_pitch *= 4;
    const uint64_t rows = (uint64_t(g->window_height) + 3) & ~uint64_t(3);
    g->output = static_cast<uint8_t *>(GFileAllocZero(uint64_t(g->output_pitch) * rows));
    if (!g->output) {
      if (g->true_colour) g->output_pitch /= 4;
      GFileMessage(g->callback, OLM_MESSAGE_ERROR, "Out of memory", nullptr);
      return 0;
    }
  }
  // A frame that could not be read leaves the previous output frame standing.
  if (!g->line_pointer) return 1;
  LineConverter convert;
  if (g->true_colour) {
    convert = true_colour_converter(g);
  } else {
    bool failed = false;
    convert = palette_converter(g, &f, changed, &failed);
    if (failed) return 0;
    if (!convert) return 1;
  }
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
