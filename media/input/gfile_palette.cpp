// 8-bit output: the remap table of 8-bit sources, the static colours, and the palette analysis
// that reads ahead through a second record of the input.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/input/gfile_internal.h"

namespace {

// Ten static colours go to entries 0 to 9 and ten more to entries 246 to 255, three bytes each.
const uint8_t kStaticLow[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {192, 220, 192}, {166, 202, 240}};
const uint8_t kStaticHigh[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                    {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                    {0, 255, 255},   {255, 255, 255}};

// squares[a * 64 + b] holds (a - b) squared for 6-bit values a and b. It stays zero until
// GFileSquares is first called.
uint16_t squares[4096];

struct SquaresInit {
  SquaresInit() {
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) squares[a * 64 + b] = uint16_t((a - b) * (a - b));
  }
};

}  // namespace

const uint16_t *GFileSquares(void) {
  // The local static builds the table once, on the first call. GFileBestPalette calls this before
  // counting so the table is ready.
  static SquaresInit once;
  return squares;
}

void GFileStaticColours(uint8_t *palette) {
  std::memcpy(palette, kStaticLow, sizeof kStaticLow);
  std::memcpy(palette + 3 * 246, kStaticHigh, sizeof kStaticHigh);
}

void GFilePrepareRemap(GFile *g, int changed) {
  // A remap is rebuilt only when none exists yet or the caller reports a changed source palette.
  if (g->remap && !changed) return;
  if (g->static_colour_mode == 1) GFileStaticColours(g->output_palette);
  GFileReleaseCache(g);
  if (!g->remap && !(g->remap = static_cast<uint8_t *>(GFileAllocZero(256)))) return;
  const uint32_t first = g->first_index, count = g->colour_count;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t *c = g->source_palette + 3 * i;
    // The search starts at the source's own index when it lies in the range, so that of two
    // equally near entries the one nearer that index wins.
    const bool inside = i >= first && i < first + count;
    uint32_t best = first, least = UINT32_MAX;
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t e = inside ? first + (i - first + n) % count : first + n;
      const uint8_t *p = g->output_palette + 3 * e;
      const int dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
      // The colour distance is scaled by 256 so the index distance settles only equal colour
      // distances, and the largest cost still fits in 32 bits. Strict < keeps the first entry
      // found. So for an inside index i that matches both i - 1 and i + 1 equally, the search
      // order (i, i + 1, and on, wrapping to first, ending at i - 1) picks i + 1.
      const uint32_t cost = uint32_t(dr * dr + dg * dg + db * db) * 256 + uint32_t(std::abs(int(i) - int(e)));
      if (cost < least) {
        least = cost;
        best = e;
        if (cost == 0) break;
      }
    }
    g->remap[i] = uint8_t(best);
  }
}

namespace {

// Opens the second record that the analysis reads ahead through: the palette file when one is
// named, else the input itself.
GFile *open_twin(GFile *g) {
  const char *status = "Analyzing colors in";
  const int32_t *r = g->rate_arguments;
  if (g->palette_file[0]) {
    g->twin_reads_palette_file = 1;
    // A fixed analysis reads the palette file at its own rate with the whole 256-entry range and
    // an interval of 0x10000. Otherwise the twin follows this record's rates, interval and colour
    // range.
    if (g->fixed_palette_analysis)
      return GFileOpen(g->palette_file, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000, 0, 256, 0, 2, 2,
                       nullptr, status, g->callback);
    return GFileOpen(g->palette_file, 1, r[0], r[1], r[2], r[3], 0, 0, 0, 0, 0, 0, 0, 0,
                     g->analysis_interval, g->first_colour, g->colour_count_argument, 0,
                     g->static_colour_mode, 2, nullptr, status, g->callback);
  }
  g->twin_reads_palette_file = 0;
  // The frame range is given 1-based, so with first_frame_index 10 and frame_count 5 the twin
  // reads frames 11 to 15. The twin is opened without a reserve, and GFileAnalyse sets its
  // first_index and colour_count itself.
  return GFileOpen(g->name, g->open_flags, r[0], r[1], r[2], r[3], g->requested_width,
                   g->requested_height, int32_t(g->crop_x), int32_t(g->crop_y), int32_t(g->window_width),
                   int32_t(g->window_height), int32_t(g->first_frame_index + 1),
                   int32_t(g->frame_count + g->first_frame_index), g->analysis_interval,
                   g->first_colour, g->colour_count_argument, 0, g->static_colour_mode,
                   g->dither_mode, nullptr, status, g->callback);
}

// The twin's colour counts, its own from its first analysis to its close: the colours an
// analysis counted are cleared after it, which costs far less than a fresh 2 MB block for each.
GFileColourCounts *counts_of(GFile *t) {
  if (!t->histogram) {
    auto *c = static_cast<GFileColourCounts *>(utilmalloc(sizeof(GFileColourCounts)));
    if (!c) return nullptr;
    std::memset(c->histogram, 0, sizeof c->histogram);
    c->counted_count = 0;
    t->histogram = c->histogram;
  }
  // The block is reached back from t->histogram, which holds only while histogram is the block's
  // first member.
  return reinterpret_cast<GFileColourCounts *>(t->histogram);
}

void clear(GFileColourCounts *c) {
  // Only the indexes recorded in counted are zeroed, so the cost follows the colours seen, not the
  // table's size.
  for (uint32_t i = 0; i < c->counted_count; ++i) c->histogram[c->counted[i]] = 0;
  c->counted_count = 0;
}

}  // namespace

int GFileAnalyse(GFile *g, const GFileFilters *f) {
  // The countdown is tested before it is lowered. At 0 the analysis runs and the counter is then
  // set from the frames analysed; otherwise one more frame passes without analysis.
  if (g->frames_until_analysis-- != 0) return 0;
  if (g->frames_read == 1) {
    std::memcpy(g->output_palette, g->source_palette, sizeof g->output_palette);
  } else {
    // Entries outside the analysed range follow the source.
    for (uint32_t i = 0; i < 256; ++i)
      if (i < g->first_colour || i >= g->first_colour + g->colour_count_argument)
        std::memcpy(g->output_palette + 3 * i, g->source_palette + 3 * i, 3);
  }
  if (g->static_colour_mode == 1) GFileStaticColours(g->output_palette);
  g->palette_analysed = 1;
  if (!g->twin && !(g->twin = open_twin(g))) {
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening palette graphics file.");
    return -1;
  }
  uint8_t before[768];
  std::memcpy(before, g->output_palette, sizeof before);
  // With a reserve, analyses fill the lower and the upper part of the range in turn; the part
  // not filled keeps the previous analysis' colours.
  if (g->colour_count_argument != g->colour_count && !g->fixed_palette_analysis) {
    const uint32_t shift = g->reserve_toggle ? g->reserved_colours : 0;
    g->first_index = g->first_colour + shift;
    g->twin->first_index = g->twin->first_colour + shift;
    g->twin->colour_count = g->colour_count;
    g->reserve_toggle ^= 1;
  }
  // Frames from a separate palette file get the neutral filters, while the input's own frames get
  // the caller's filters.
  const GFileFilters *tf = g->twin_reads_palette_file ? &GFileNeutralFilters : f;
  const uint32_t n = GFileBestPalette(g->twin, g->output_palette, g->output, g->window_width,
                                      g->window_height, g->output_pitch, g->left_margin, g->top_margin,
                                      int32_t(g->right_margin), int32_t(g->bottom_margin), tf->median,
                                      tf->soften, tf->level, tf->brightness, tf->gamma, tf->black);
  g->frames_until_analysis = n - 1;
  if (n - 1 >= 0x8000u) {  // the twin reached its end, or the caller cancelled
    GFileClose(g->twin);
    g->twin = nullptr;
  }
  // When n is 0, n - 1 wraps above 0x8000, so the twin is already closed when the error is
  // returned.
  if (n == 0) return -1;
  return std::memcmp(before + 3 * g->first_index, g->output_palette + 3 * g->first_index,
                     3 * size_t(g->colour_count)) != 0
             ? GFILE_READ_CHANGED
             : 0;
}

// Each pixel counts toward an 18-bit index of three 6-bit fields, with the palette's first byte in
// the top field. 16-bit pixels double their 5-bit fields, so 31 becomes 62. 24- and 32-bit pixels
// drop two bits of each byte, with the byte at offset 2 in the top field. Other depths look up the
// source palette.
void GFileCountColours(const GFile *g, GFileColourCounts *c) {
  uint64_t *histogram = c->histogram;
  const auto count = [&](uint32_t index, uint64_t n) {
    // An index is recorded in counted the first time it gets a non-zero count, so clear() can zero
    // just those.
    if (n && histogram[index] == 0) c->counted[c->counted_count++] = index;
    histogram[index] += n;
  };
  if (!g->line_pointer) return;
  const uint8_t *row = g->line_pointer;
  const uint32_t w = g->visible_width, h = g->visible_height;
  for (uint32_t y = 0; y < h; ++y, row += g->source_pitch) {
    switch (g->line_depth) {
      case 16:
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t p = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
          count(((p >> 10 & 0x1F) * 2) << 12 | ((p >> 5 & 0x1F) * 2) << 6 | (p & 0x1F) * 2, 1);
        }
        break;
      case 24:
      case 32: {
        const uint32_t step = g->line_depth / 8;
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t *p = row + size_t(x) * step;
          count(uint32_t(p[2] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | uint32_t(p[0] >> 2), 1);
        }
        break;
      }
      default:
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t *c = g->source_palette + 3 * row[x];
          count(uint32_t(c[0] >> 2) << 12 | uint32_t(c[1] >> 2) << 6 | uint32_t(c[2] >> 2), 1);
        }
    }
  }
  // The window's margins are black.
  count(0, uint64_t(g->window_width) * g->window_height - uint64_t(w) * h);
}

// Returns the number of frames counted, or 0x10000 when the twin finished. It returns 0 when there
// is no twin or palette, the counts cannot be allocated, or the caller cancels.
uint32_t GFileBestPalette(GFile *twin, uint8_t *palette, const uint8_t *output, uint32_t window_width,
                          uint32_t window_height, uint32_t pitch, int32_t left_margin, int32_t top_margin,
                          int32_t right_margin, int32_t bottom_margin, uint32_t median, uint32_t soften,
                          uint32_t level, int32_t brightness, float gamma, uint32_t black) {
  if (!twin || !palette) return 0;
  GFileSquares();
  const GFileFilters f = {median, soften, level > 128 ? 128 : level, brightness, gamma, black};
  GFile *t = twin;
  // A frame read here is marked held, and the loop's first pass counts it instead of reading
  // another.
  if (!t->frame_held) {
    GFileNextFrame(t, &f);
    t->frame_held = 1;
  }
  // With an interval of at least 32000, palette mode 0 and lines of 8 bits or fewer, the twin's
  // own palette range is taken as it is, without counting.
  if (t->analysis_interval >= 32000 && t->palette_mode == 0 && t->line_depth <= 8) {
    std::memcpy(palette + 3 * t->first_index, t->source_palette + 3 * t->first_index, 3 * size_t(t->colour_count));
    if (t->static_colour_mode == 1) GFileStaticColours(palette);
    t->frame_held = 0;
    return t->finished ? 0x10000 : 1;
  }
  GFileColourCounts *counts = counts_of(t);
  if (!counts) return 0;
  uint32_t i = 0;
  for (;;) {
    if (t->callback) {
      const uint64_t num = uint64_t(t->output_rate_num) * t->playback_rate_den;
      const uint64_t den = uint64_t(t->playback_rate_num) * t->output_rate_den;
      // The progress shows frame numbers at the output rate. It takes the frames read, less one
      // still held, plus the frames before the range, scales them by output over playback rate,
      // and counts from 1.
      const uint64_t current =
          GFileMulDiv(uint64_t(t->frames_read) - t->frame_held + t->first_frame_index, num, den) + 1;
      const uint64_t total = GFileMulDiv(uint64_t(t->frame_count) + t->first_frame_index, num, den);
      char text[GFILE_STATUS_SIZE + 64];
      std::snprintf(text, sizeof text, "%s frame %llu of %llu...", t->status_text,
                    static_cast<unsigned long long>(current), static_cast<unsigned long long>(total));
      // A non-zero answer from the callback cancels: the counts are cleared and 0 is returned.
      if (OLMMessage(t->callback, i == 0 ? OLM_MESSAGE_FIRST : OLM_MESSAGE_NOTICE, "%s", text)) {
        clear(counts);
        return 0;
      }
    }
    int changed = 0;
    if (t->frame_held) t->frame_held = 0;
    else changed = GFileNextFrame(t, &f);
    // Palette mode 2 ends the analysis where the source palette changes; the new frame waits.
    if (t->palette_mode == 2 && changed && i > 0) {
      t->frame_held = 1;
      break;
    }
    GFileCountColours(t, counts);
    ++i;
    if (t->finished) {
      i = 0x10000;
      break;
    }
    if (i >= t->analysis_interval) break;
  }
  uint32_t low = 0, high = 0;
  if (t->static_colour_mode != 2) {
    // low and high are how many entries of the range fall on the static blocks. first_index 0 with
    // 256 colours gives 10 and 10, while first_index 20 with 100 colours gives 0 and 0.
    if (t->first_index < 10) low = 10 - t->first_index;
    if (t->first_index + t->colour_count > 246) high = t->first_index + t->colour_count - 246;
    GFileStaticColours(palette);
  }
  uint32_t usage[256] = {};
  if (output) {
    // Every byte of the window, margins included (they hold index 0).
    for (uint32_t y = 0; y < window_height; ++y)
      for (uint32_t x = 0; x < window_width; ++x) ++usage[output[size_t(y) * pitch + x]];
  }
  (void)left_margin, (void)top_margin, (void)right_margin, (void)bottom_margin;
  ReducePalette(palette, counts->histogram, t->first_index, t->colour_count, low, high, usage,
                t->callback, counts->counted, counts->counted_count);
  clear(counts);
  return i;
}
