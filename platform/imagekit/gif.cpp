// GIF files through giflib, read from and written to memory.  Only the first image is read:
// it is put on the logical screen, which starts filled with the image's transparent index
// (or the background colour when it has none), so its transparent pixels and the screen
// around it read alike; interlaced rows go to their places.
#include <gif_lib.h>

#include <cstring>

#include "platform/imagekit/formats.h"

namespace imagekit {
namespace {

// Read position over the caller's buffer; giflib reaches it through UserData, and pos never passes
// size.
struct Input {
  const uint8_t *data;
  size_t size, pos;
};

// giflib's read callback: copies the smaller of count and the bytes left, so at the end of the
// data it returns fewer bytes than asked (0 once pos reaches size), and giflib's read then fails.
int read_bytes(GifFileType *gif, GifByteType *out, int count) {
  auto *in = static_cast<Input *>(gif->UserData);
  size_t n = in->size - in->pos;
  if (count < 0) return 0;
  if (size_t(count) < n) n = size_t(count);
  std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return int(n);
}

// giflib's write callback, appending to the vector; an allocation failure is caught so no
// exception crosses giflib, and returns 0 instead of count.
int write_bytes(GifFileType *gif, const GifByteType *bytes, int count) {
  auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
  try {
    out->insert(out->end(), bytes, bytes + count);
  } catch (...) {
    return 0;
  }
  return count;
}

// Owns the giflib handle for one read and closes it on every return path; gif stays null when the
// data cannot be opened as GIF.
struct Reader {
  GifFileType *gif = nullptr;
  Input in;
  Reader(const uint8_t *data, size_t size) : in{data, size, 0} {
    int error = 0;
    // The 6 bytes are the signature and version; data without "GIF" is refused here, so callers
    // return IMAGEKIT_BAD_FORMAT rather than a giflib error.
    if (data && size >= 6 && std::memcmp(data, "GIF", 3) == 0) gif = DGifOpen(&in, read_bytes, &error);
  }
  ~Reader() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// -1 means the first image has no transparent index.
struct FirstImage {
  int transparent = -1;
};

// Reads records up to the first image's descriptor, keeping its transparent index.
int find_first_image(GifFileType *gif, FirstImage *first) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return IMAGEKIT_BAD_DATA;
    // A file that ends before any image is treated as damaged.
    if (type == TERMINATE_RECORD_TYPE) return IMAGEKIT_BAD_DATA;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return IMAGEKIT_BAD_DATA;
      return IMAGEKIT_OK;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return IMAGEKIT_BAD_DATA;
      // In a graphic control block ext[0] is the block length, bit 0 of ext[1] the transparent
      // flag and ext[4] the index; a later control block before the image replaces an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
        first->transparent = ext[1] & 1 ? ext[4] : -1;
      // Drains the extension's remaining sub-blocks so the next record type is read from the right
      // place.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return IMAGEKIT_BAD_DATA;
      }
    }
  }
}

// The image's local colour table wins over the global one; null when the file has neither.
const ColorMapObject *first_colour_map(const GifFileType *gif) {
  return gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
}

}  // namespace

int info_gif(const uint8_t *data, size_t size, gifinfodata *info) {
  Reader r(data, size);
  if (!r.gif) return IMAGEKIT_BAD_FORMAT;
  FirstImage first;
  int result = find_first_image(r.gif, &first);
  if (result != IMAGEKIT_OK) return result;
  const ColorMapObject *map = first_colour_map(r.gif);
  info->width = r.gif->SWidth;
  info->height = r.gif->SHeight;
  // With no colour table the first image is reported as 8 bits and 256 colours.
  info->bitsperpixel = map ? map->BitsPerPixel : 8;
  info->colours = map ? map->ColorCount : 256;
  info->background = r.gif->SBackGroundColor;
  info->transparent = first.transparent;
  info->interlaced = r.gif->Image.Interlace ? 1 : 0;
  info->left = r.gif->Image.Left;
  info->top = r.gif->Image.Top;
  info->imagewidth = r.gif->Image.Width;
  info->imageheight = r.gif->Image.Height;
  return IMAGEKIT_OK;
}

int load_gif(const uint8_t *data, size_t size, ImageTarget *target) {
  Reader r(data, size);
  if (!r.gif) return IMAGEKIT_BAD_FORMAT;
  FirstImage first;
  int result = find_first_image(r.gif, &first);
  if (result != IMAGEKIT_OK) return result;
  GifFileType *gif = r.gif;
  RGBQUAD palette[256] = {};
  int count = 256;
  if (const ColorMapObject *map = first_colour_map(gif)) {
    // Tables larger than 256 entries are cut to the palette's size.
    count = map->ColorCount < 256 ? map->ColorCount : 256;
    for (int i = 0; i < count; ++i)
      palette[i] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
  } else {
    // Without any colour table the indices are shown as greys.
    grey_ramp(palette, 256);
  }
  int32_t sw = gif->SWidth, sh = gif->SHeight;
  result = target->begin_indexed(sw, sh, palette, count, false);
  if (result != IMAGEKIT_OK) return result;
  // The screen starts as the transparent index when the image has one, else as the background.
  uint8_t background = uint8_t(first.transparent >= 0 ? first.transparent : gif->SBackGroundColor);
  // Every screen row is filled before the image, so the area outside the image is defined.
  for (int32_t y = 0; y < sh; ++y) target->fill(y, 0, &background, sw);

  const GifImageDesc &d = gif->Image;
  // Checked only after the screen is filled, so an empty image is refused with the target already
  // started.
  if (d.Width <= 0 || d.Height <= 0) return IMAGEKIT_BAD_DATA;
  std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
  // GIF interlace passes: first row and step of each. For a 10-row image the stored rows land at
  // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
    for (int row = start; row < d.Height; row += step) {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return IMAGEKIT_BAD_DATA;
      if (first.transparent >= 0)
        for (GifPixelType &p : line)
          if (p == first.transparent) p = background;
      // The image may lie partly off the screen; put drops rows and columns outside the target's
      // size.
      target->put(d.Top + row, d.Left, line.data(), d.Width);
    }
  }
  return IMAGEKIT_OK;
}

int save_gif(const imagedesc *image, std::vector<uint8_t> *out) {
  if (!valid_image(image)) return IMAGEKIT_BAD_ARGUMENT;
  if (image_bits(image) != 8) return IMAGEKIT_BAD_BPP;
  int32_t w = area_width(image), h = area_height(image);
  // GIF screen and image sizes are 16-bit fields.
  if (w > 65535 || h > 65535) return IMAGEKIT_BAD_SIZE;
  // used grows past the palette's entries if any pixel holds a larger index, so every index
  // written has a colour-table entry.
  int used = palette_count(image);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *row = area_row(image, y);
    for (int32_t x = 0; x < w; ++x)
      if (row[x] >= used) used = row[x] + 1;
  }
  int bits = 1;
  while ((1 << bits) < used) ++bits;
  ColorMapObject *map = GifMakeMapObject(1 << bits, nullptr);
  if (!map) return IMAGEKIT_BAD_MEMORY;
  for (int i = 0; i < (1 << bits); ++i) {
    const RGBQUAD &p = image->palette[i];
    // Entries beyond the image's palette are written black.
    bool known = i < palette_count(image);
    map->Colors[i] = GifColorType{known ? p.rgbRed : GifByteType(0), known ? p.rgbGreen : GifByteType(0),
                                  known ? p.rgbBlue : GifByteType(0)};
  }
  out->clear();
  int error = 0;
  GifFileType *gif = EGifOpen(out, write_bytes, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return IMAGEKIT_BAD_MEMORY;
  }
  // Short-circuits: the image descriptor is written only after the screen descriptor succeeds, and
  // no row is written after a failure.
  bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int32_t y = 0; ok && y < h; ++y) {
    std::memcpy(line.data(), area_row(image, y), size_t(w));
    ok = EGifPutLine(gif, line.data(), w) != GIF_ERROR;
  }
  // Closed even after a failure, since EGifCloseFile also frees the handle; a failing close makes
  // the result IMAGEKIT_BAD_WRITE.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  GifFreeMapObject(map);
  return ok ? IMAGEKIT_OK : IMAGEKIT_BAD_WRITE;
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<gifinfodata> imagekit::kGifInfo = {info_gif, nullptr, true, nullptr};

int gifinfo(const char *name, gifinfodata *info) { return info_by_name(name, info, kGifInfo); }
int loadgif(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_gif); }
// The file is encoded into memory first, so nothing is created when encoding fails.
int savegif(const char *name, const imagedesc *image) {
  std::vector<uint8_t> out;
  int result = save_gif(image, &out);
  return result != IMAGEKIT_OK ? result : write_whole_file(name, out);
}
