// RAWB raw frame files: "RAWB", frame count, width, height and a rate value (little-endian
// u32), then the frames as tagged 8-bit pictures and palettes.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/input/gfile_internal.h"
#include "util/olmfile.h"

namespace {

void close_rawb(GFile *g) {
  utilfree(g->frame_buffer);
  g->frame_buffer = nullptr;
  OLMFileClose(g->raw_file);
  g->raw_file = nullptr;
}

void rewind_rawb(GFile *g) { OLMFileSetPos(g->raw_file, GFILE_RAWB_HEADER_BYTES); }

// Tag 0: a palette follows, then another tag; tag 1: the pixels follow; any other tag (and the
// end of the file after a palette) keeps the pixels of the frame before.  A frame that the
// header counts but the file does not hold (no tag is left) is no frame: the previous output
// frame stands, without the work of a frame of the header's size.
int read_rawb(GFile *g, const GFileFilters *) {
  const uint32_t w = g->source_width, h = g->source_height;
  if (!g->frame_buffer) {
    g->frame_buffer = static_cast<uint8_t *>(GFileAllocZero(uint64_t(w) * h));
    if (!g->frame_buffer) return 0;
  }
  int changed = 0;
  for (bool first = true;; first = false) {
    uint8_t tag[4];
    if (OLMFileGet(g->raw_file, tag, 4) != 4) {
      if (first) return 0;
      break;
    }
    const uint32_t t = uint32_t(tag[0]) | uint32_t(tag[1]) << 8 | uint32_t(tag[2]) << 16 | uint32_t(tag[3]) << 24;
    if (t == 0) {
      uint8_t rgb[768];
      if (OLMFileGet(g->raw_file, rgb, sizeof rgb) != sizeof rgb) break;
      GFileTakeRgbPalette(g, rgb, 256);
      changed = GFILE_READ_CHANGED;
      continue;
    }
    if (t == 1) OLMFileGet(g->raw_file, g->frame_buffer, w * h);
    break;
  }
  g->frame_bytes = w * h;
  GFileSetFrame(g, g->frame_buffer, int32_t(w), 8);
  return changed;
}

}  // namespace

const GFileReaderOps GFileRawbReader = {GFILE_TYPE_RAWB, close_rawb, rewind_rawb, read_rawb};

namespace {

uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int GFileRawbHeaderFits(const uint8_t *h) {
  const uint32_t width = le32(h + 8), height = le32(h + 12);
  return std::memcmp(h, "RAWB", 4) == 0 && width != 0 && height != 0 && width <= GFILE_MAX_SIDE &&
         height <= GFILE_MAX_SIDE;
}

// The last probe: whatever reaches it and is no RAWB file does not open.
InputProbeResult GFileProbeRawb(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  OLMFile *f = InputProbeName(name, in) && !InputLookRefuses(in, name)
                   ? OLMFileOpen(16384, name, OLMFILE_READ)
                   : nullptr;
  uint8_t h[GFILE_RAWB_HEADER_BYTES];
  if (!f || OLMFileGet(f, h, sizeof h) != sizeof h || !GFileRawbHeaderFits(h)) {
    OLMFileClose(f);
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening: %s", in->name);
    return INPUT_PROBE_FAILED;
  }
  const uint32_t count = le32(h + 4), width = le32(h + 8), height = le32(h + 12);
  const int32_t rate = int32_t(le32(h + 16));
  std::strcpy(g->name, name);
  g->raw_file = f;
  GFileSetType(g, GFILE_TYPE_RAWB, "");
  g->frame_count = count;
  g->source_width = width;
  g->source_height = height;
  // A positive value is the period in 1/100000 s, a negative one minus ms per frame; 0 has
  // no rate and takes the default.
  if (rate > 0) GFileSetSourceRate(g, 100000, uint32_t(rate));
  else GFileSetSourceRate(g, rate ? 1000 : 0, uint32_t(0) - uint32_t(rate));
  g->bits_per_pixel = 8;
  // Each frame holds width x height bytes: rows follow each other without padding.
  g->source_pitch = int32_t(width);
  return INPUT_PROBE_OPENED;
}
