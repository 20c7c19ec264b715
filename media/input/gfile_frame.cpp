// The frame side: reading source frames through the reader of the input's type, the rate
// conversion that decides how many of them each output frame needs, and what readers share.
#include <cstdio>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/input/gfile_internal.h"

const GFileFilters GFileNeutralFilters = {0, 0, 0, 100, 1.0f, 0};

namespace {

const char *const kWarnings[GFILE_GUARD_COUNT] = {
    "Crashed while reading this Vantor file (possibly corrupted)!!\n\nThe OLM Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this Vantor file (possibly corrupted)!!\n\nThe OLM Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this Zuvo file (possibly corrupted)!!\n\nThe OLM Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this Zuvo file (possibly corrupted)!!\n\nThe OLM Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this RLA file (possibly corrupted)!!\n\nThe OLM Video Tools will "
    "attempt to work around the crash.",
    "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe OLM Video Tools "
    "will attempt to work around the crash.",
    "QuickTime crashed while reading this file (possibly corrupted)!!\n\nThe OLM Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this file (possibly corrupted)!!\n\nThe OLM Video Tools will attempt "
    "to work around the crash.",
};

// Once per process and guard, like the warnings they gate.
bool warned[GFILE_GUARD_COUNT];

}  // namespace

void *GFileAllocZero(uint64_t bytes) {
  if (bytes == 0 || bytes > 0xFFFFFF00u) return nullptr;
  void *p = utilmalloc(uint32_t(bytes));
  if (p) std::memset(p, 0, size_t(bytes));
  return p;
}

uint64_t GFileMulDiv(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0;
  unsigned __int128 q = (unsigned __int128)a * b / c;
  return q > UINT64_MAX ? UINT64_MAX : uint64_t(q);
}

void GFileSetFrame(GFile *g, uint8_t *top, int32_t pitch, uint32_t depth) {
  g->frame_base = top;
  g->source_pitch = pitch;
  g->line_depth = depth;
  g->line_pointer = top + int64_t(g->crop_y) * pitch + int64_t(g->crop_x) * (depth / 8);
}

int GFileTakePalette(GFile *g, const uint8_t *quads, uint32_t count) {
  int changed = 0;
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    const uint8_t rgb[3] = {quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]};
    if (std::memcmp(g->source_palette + 3 * i, rgb, 3) != 0) changed = 1;
    std::memcpy(g->source_palette + 3 * i, rgb, 3);
  }
  return changed;
}

int GFileTakeRgbPalette(GFile *g, const uint8_t *rgb, uint32_t count) {
  if (count > 256) count = 256;
  int changed = std::memcmp(g->source_palette, rgb, 3 * size_t(count)) != 0;
  std::memcpy(g->source_palette, rgb, 3 * size_t(count));
  return changed;
}

void GFileReadFailed(GFile *g, GFileGuard guard) {
  if (!warned[guard]) {
    warned[guard] = true;
    OLMMessage(g->callback, OLM_MESSAGE_WARNING, "%s", kWarnings[guard]);
  }
  OLMMessage(g->callback, OLM_MESSAGE_NOTICE, "Crash while reading input file...");
}

void GFileSkipMessage(GFile *g, uint32_t i) {
  if (!g->callback) return;
  uint64_t n = GFileMulDiv(GFileMulDiv(i, g->playback_rate_den, 1), g->output_rate_num,
                           uint64_t(g->playback_rate_num) * g->output_rate_den) + 1;
  char text[64];
  std::snprintf(text, sizeof text, "Skipping frame %llu...", static_cast<unsigned long long>(n));
  OLMMessage(g->callback, i == 0 ? OLM_MESSAGE_FIRST : OLM_MESSAGE_NOTICE, "%s", text);
}

int GFileSkipFrames(GFile *g, void (*pass)(GFile *g)) {
  if (g->first_read_done) return 0;
  for (uint32_t i = 0; i < g->first_frame_index; ++i) {
    GFileSkipMessage(g, i);
    pass(g);
  }
  return g->first_frame_index ? GFILE_READ_CHANGED : 0;
}

int GFileReadSourceFrame(GFile *g, const GFileFilters *f) {
  const GFileReaderOps *reader = GFileReaderOf(g->type);
  int changed = 0;
  g->line_pointer = nullptr;
  if (reader && reader->read) changed = reader->read(g, f);
  g->first_read_done = 1;
  g->frames_read += 1;
  if (g->frames_read >= g->frame_count) g->finished = 1;
  // A list's member has run its own chain; the list scales only for its halving flags.
  if (g->line_pointer && g->type != GFILE_TYPE_LIST)
    GFileFilterChain(g, f, g->source_width, g->source_height, g->scaled_width, g->scaled_height);
  return changed;
}

namespace {

// Source frames due by the time of this output frame.
uint64_t frames_due(const GFile *g) {
  return GFileMulDiv(uint64_t(g->frames_delivered) * g->playback_rate_num, g->output_rate_den,
                     uint64_t(g->playback_rate_den) * g->output_rate_num) + 1;
}

}  // namespace

bool GFileReadShown(const GFile *g) {
  return g->frames_read == 0 || g->frames_read + 1 >= frames_due(g) || g->frames_read + 1 >= g->frame_count;
}

int GFileNextFrame(GFile *g, const GFileFilters *f) {
  int changed = 0;
  if (g->frames_read == 0) {
    changed |= GFileReadSourceFrame(g, f);
  } else {
    // Of the source frames due the latest is shown, those before it are dropped; when none is
    // due the last one is shown again.  A dropped frame is not decoded into the output itself:
    // the one shown after it may fail, leaving the output as it was.
    const uint64_t due = frames_due(g);
    uint8_t *const sure = g->direct_sure;
    while (!g->finished && g->frames_read < g->frame_count && g->frames_read < due) {
      g->direct_sure = GFileReadShown(g) ? sure : nullptr;
      changed |= GFileReadSourceFrame(g, f);
    }
    g->direct_sure = sure;
  }
  g->frames_delivered += 1;
  g->finished = g->frames_delivered >= g->output_frame_count;
  return changed;
}
