// The frame getter: one packed bottom-up DIB per getter, rebuilt for each asked position by
// decoding forward from the key frame at or before it, with the palette in effect there.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/avi/avi_dib.h"
#include "platform/avi/avi_internal.h"
#include "platform/avi/avi_palette.h"

using namespace zuvo_avi;

struct GETFRAME {
  AVISTREAM *stream = nullptr;
  FrameFormat format{};
  FieldTables tables{};
  uint8_t *dib = nullptr;  // header, 256 colour entries for 8-bit output, pixels
  uint8_t *palette = nullptr;
  uint8_t *pixels = nullptr;
  size_t pixel_bytes = 0;
  std::vector<uint32_t> keys;  // frames from which decoding may start
  int64_t decoded = -1;        // frame whose picture the pixels hold
  std::vector<uint8_t> base_palette;
  int64_t palette_frame = -1;  // frame whose palette the colour entries hold
  size_t palette_next = 0;     // first palette change not applied yet
  std::vector<uint8_t> chunk;
};

namespace {

void reset_palette(GETFRAME *g) {
  memcpy(g->palette, g->base_palette.data(), g->base_palette.size());
  g->palette_next = 0;
}

void palette_for(GETFRAME *g, uint32_t rel) {
  if (!g->palette) return;
  const auto &changes = g->stream->palette_changes;
  if (int64_t(rel) < g->palette_frame) reset_palette(g);
  for (; g->palette_next < changes.size() && changes[g->palette_next].frame <= rel; g->palette_next++) {
    const PaletteChange &p = changes[g->palette_next];
    g->chunk.resize(p.size);
    if (p.size && read_at(g->stream->file->fd, p.offset, g->chunk.data(), p.size))
      apply_palette_change(g->chunk.data(), p.size, g->palette, 256);
  }
  g->palette_frame = rel;
}

bool decode_one(GETFRAME *g, uint32_t rel) {
  const Chunk &c = g->stream->chunks[rel];
  if (c.size == 0) return true;  // an empty chunk repeats the frame before it
  const FrameFormat &f = g->format;
  // Bottom-up rows of 8, 24 or 32 bits are already the output: they are read in place.
  if (f.kind == FrameKind::raw && !f.fields && f.bits >= 8 && !f.top_down)
    return c.size >= g->pixel_bytes && read_at(g->stream->file->fd, c.offset, g->pixels, g->pixel_bytes);
  g->chunk.resize(c.size);
  if (!read_at(g->stream->file->fd, c.offset, g->chunk.data(), c.size)) return false;
  switch (f.kind) {
    case FrameKind::raw: return convert_raw(f, g->tables, g->chunk.data(), c.size, g->pixels);
    case FrameKind::rle8:
    case FrameKind::rle4: return decode_rle(f, g->chunk.data(), c.size, g->pixels);
    case FrameKind::jpeg:
      return decode_mjpeg(f, g->chunk.data(), c.size, MjpegOut{g->pixels, 24, int32_t(f.out_stride), nullptr}) != 0;
  }
  return false;
}

}  // namespace

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM s, const BITMAPINFOHEADER *wanted) {
  if (!s || !s->file || s->writer || s->info.fccType != streamtypeVIDEO) return nullptr;
  if (wanted && wanted != reinterpret_cast<const BITMAPINFOHEADER *>(AVIGETFRAMEF_BESTDISPLAYFMT))
    return nullptr;
  FrameFormat f;
  if (!describe_frame(s->format.data(), uint32_t(s->format.size()), &f)) return nullptr;
  auto g = std::make_unique<GETFRAME>();
  g->format = f;
  build_field_tables(f, &g->tables);
  size_t colours = f.out_bits == 8 ? 256 * 4 : 0;
  g->pixel_bytes = size_t(f.out_stride) * f.height;
  g->dib = static_cast<uint8_t *>(calloc(1, 40 + colours + g->pixel_bytes));
  if (!g->dib) return nullptr;
  g->pixels = g->dib + 40 + colours;
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = int32_t(f.width);
  h.biHeight = int32_t(f.height);
  h.biPlanes = 1;
  h.biBitCount = uint16_t(f.out_bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = uint32_t(g->pixel_bytes);
  h.biXPelsPerMeter = int32_t(get32(s->format.data() + 24));
  h.biYPelsPerMeter = int32_t(get32(s->format.data() + 28));
  h.biClrUsed = colours ? 256 : 0;
  memcpy(g->dib, &h, sizeof h);
  if (colours) {
    g->palette = g->dib + 40;
    g->base_palette.assign(256 * 4, 0);
    PaletteView view = palette_of_format(s->format.data(), uint32_t(s->format.size()));
    memcpy(g->base_palette.data(), s->format.data() + view.offset, 4 * size_t(view.count));
    reset_palette(g.get());
  }
  // Uncompressed and Motion JPEG frames stand alone; RLE frames build on the frame before
  // unless the index marks them as key frames.
  bool all_key = f.kind == FrameKind::raw || f.kind == FrameKind::jpeg;
  for (uint32_t i = 0; i < s->chunks.size(); i++)
    if (s->chunks[i].size && (all_key || s->chunks[i].key)) g->keys.push_back(i);
  g->stream = s;
  s->refs++;
  s->file->refs++;
  return g.release();
}

void *AVIStreamGetFrame(PGETFRAME g, int32_t pos) {
  if (!g) return nullptr;
  AVISTREAM *s = g->stream;
  int64_t rel = int64_t(pos) - int64_t(s->info.dwStart);
  if (rel < 0 || rel >= int64_t(s->info.dwLength)) return nullptr;
  palette_for(g, uint32_t(rel));
  if (g->decoded == rel) return g->dib;
  // The last key frame at or before rel; without one, decoding starts from a blank picture.
  auto it = std::upper_bound(g->keys.begin(), g->keys.end(), uint32_t(rel));
  int64_t key = it == g->keys.begin() ? -1 : int64_t(*(it - 1));
  int64_t from;
  if (g->decoded >= 0 && g->decoded >= key && g->decoded < rel) {
    from = g->decoded + 1;
  } else {
    // Uncompressed and JPEG key frames cover every pixel; RLE frames draw over a blank picture.
    if (key < 0 || g->format.kind == FrameKind::rle8 || g->format.kind == FrameKind::rle4)
      memset(g->pixels, 0, g->pixel_bytes);
    from = key < 0 ? 0 : key;
  }
  for (int64_t f = from; f <= rel; f++) {
    if (!decode_one(g, uint32_t(f))) {
      g->decoded = -1;
      return nullptr;
    }
    g->decoded = f;
  }
  return g->dib;
}

int32_t AVIStreamGetFrameInto(PGETFRAME g, int32_t pos, uint8_t *top, uint8_t *sure_top, int32_t pitch,
                              int32_t width, int32_t height) {
  if (!g || !top || g->format.kind != FrameKind::jpeg || int64_t(g->format.width) != width ||
      int64_t(g->format.height) != height)
    return 0;
  AVISTREAM *s = g->stream;
  int64_t rel = int64_t(pos) - int64_t(s->info.dwStart);
  if (rel < 0 || rel >= int64_t(s->info.dwLength)) return 0;
  // The frame is the picture of the last frame at or before it that is not empty; without one,
  // a blank picture.
  auto it = std::upper_bound(g->keys.begin(), g->keys.end(), uint32_t(rel));
  if (it == g->keys.begin()) {
    uint8_t *blank = sure_top ? sure_top : top;
    for (int32_t y = 0; y < height; y++) memset(blank + int64_t(y) * pitch, 0, size_t(width) * 4);
    return sure_top ? 2 : 1;
  }
  const Chunk &c = s->chunks[*(it - 1)];
  g->chunk.resize(c.size);
  if (!read_at(s->file->fd, c.offset, g->chunk.data(), c.size)) return 0;
  const int64_t bottom = int64_t(height - 1) * pitch;
  const MjpegOut out{top + bottom, 32, -pitch, sure_top ? sure_top + bottom : nullptr};
  return decode_mjpeg(g->format, g->chunk.data(), c.size, out);
}

int32_t AVIStreamGetFrameClose(PGETFRAME g) {
  if (!g) return AVIERR_BADPARAM;
  AVISTREAM *s = g->stream;
  free(g->dib);
  delete g;
  AVIStreamRelease(s);
  return AVIERR_OK;
}
