// TIFF files through libtiff, read from memory: strips and tiles, contiguous and separate
// planes, grey (1 to 16 bits), palette, RGB (8 and 16 bits) with an alpha sample; colours
// come out unpremultiplied (unassociated alpha as stored, associated alpha divided out).
// Other photometric kinds (YCbCr, CMYK, Lab) go through libtiff's RGBA reader.  Every path
// shows the picture as its orientation tag says (mirrored, flipped or transposed rows), and
// the information call gives the size as shown.  Errors and warnings go to handlers of each
// handle, never to the terminal.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/imagekit/formats.h"

namespace imagekit {
namespace {

constexpr tmsize_t kMaxLibraryAlloc = tmsize_t(256) * 1024 * 1024;
constexpr uint64_t kMaxRawBytes = uint64_t(1) << 30;
// More samples per pixel than any colour kind with its alpha and a few extra samples holds:
// such a header is damage, and its rows would only make the raw planes huge.
constexpr uint16_t kMaxSamples = 16;

struct Stream {
  const uint8_t *data;
  uint64_t size, pos;
  int errors;
};

tmsize_t stream_read(thandle_t h, void *buf, tmsize_t count) {
  auto *s = static_cast<Stream *>(h);
  if (count < 0) return 0;
  uint64_t n = s->pos < s->size ? s->size - s->pos : 0;
  if (uint64_t(count) < n) n = uint64_t(count);
  std::memcpy(buf, s->data + s->pos, size_t(n));
  s->pos += n;
  return tmsize_t(n);
}
tmsize_t stream_write(thandle_t, void *, tmsize_t) { return 0; }
toff_t stream_seek(thandle_t h, toff_t offset, int whence) {
  auto *s = static_cast<Stream *>(h);
  uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  s->pos = base + offset;
  return s->pos;
}
int stream_close(thandle_t) { return 0; }
toff_t stream_size(thandle_t h) { return static_cast<Stream *>(h)->size; }
int no_map(thandle_t, void **, toff_t *) { return 0; }
void no_unmap(thandle_t, void *, toff_t) {}

int count_error(TIFF *, void *user, const char *, const char *, va_list) {
  ++*static_cast<int *>(user);
  return 1;
}
int ignore_warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// A libtiff handle with our handlers and limits; closes itself.
struct Handle {
  TIFF *tif = nullptr;
  Stream stream;
  int errors = 0;
  Handle(const uint8_t *data, size_t size) : stream{data, size, 0, 0} {
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    if (!opts) return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxLibraryAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, count_error, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, ignore_warning, nullptr);
    tif = TIFFClientOpenExt("memory", "rm", &stream, stream_read, stream_write, stream_seek,
                            stream_close, stream_size, no_map, no_unmap, opts);
    TIFFOpenOptionsFree(opts);
  }
  ~Handle() {
    if (tif) TIFFClose(tif);
  }
};

bool is_tiff(const uint8_t *d, size_t n) {
  return d && n >= 8 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                         (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43)));
}

struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = 1;
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t extras = 0, extra_kind = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
};

// Where the stored picture's pixels are shown.  Orientations 5 to 8 store the shown columns
// as rows; 2, 3, 7 and 8 mirror the stored rows, 3, 4, 6 and 7 take them from the bottom.
struct Orientation {
  uint32_t width, height;  // as stored
  bool transposed, mirror_x, mirror_y;
  explicit Orientation(const Layout &l)
      : width(l.width), height(l.height), transposed(l.orientation >= ORIENTATION_LEFTTOP),
        mirror_x(l.orientation == ORIENTATION_TOPRIGHT || l.orientation == ORIENTATION_BOTRIGHT ||
                 l.orientation == ORIENTATION_RIGHTBOT || l.orientation == ORIENTATION_LEFTBOT),
        mirror_y(l.orientation == ORIENTATION_BOTRIGHT || l.orientation == ORIENTATION_BOTLEFT ||
                 l.orientation == ORIENTATION_RIGHTTOP || l.orientation == ORIENTATION_RIGHTBOT) {}
  uint32_t shown_width() const { return transposed ? height : width; }
  uint32_t shown_height() const { return transposed ? width : height; }
  // The stored column and row of shown pixel (x, y).
  void stored(uint32_t x, uint32_t y, uint32_t *sx, uint32_t *sy) const {
    uint32_t cx = transposed ? y : x, cy = transposed ? x : y;
    *sx = mirror_x ? width - 1 - cx : cx;
    *sy = mirror_y ? height - 1 - cy : cy;
  }
};

void read_layout(TIFF *tif, Layout *l) {
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l->planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l->compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l->format);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric))
    l->photometric = l->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t *kinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l->extras, &kinds) && l->extras && kinds)
    l->extra_kind = kinds[0];
  l->tiled = TIFFIsTiled(tif);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l->orientation);
  if (l->orientation < ORIENTATION_TOPLEFT || l->orientation > ORIENTATION_LEFTBOT)
    l->orientation = ORIENTATION_TOPLEFT;
}

// The kinds read sample by sample; everything else goes through the RGBA reader.
bool direct_kind(const Layout &l) {
  if (l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_VOID) return false;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16) && l.samples >= 1;
    case PHOTOMETRIC_PALETTE:
      return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) && l.samples == 1;
    case PHOTOMETRIC_RGB:
      return (l.bits == 8 || l.bits == 16) && l.samples >= 3;
    default:
      return false;
  }
}

// The undecoded-to-pixels samples of every plane, row after row.  Damaged strips or tiles
// leave zeros and count as damage.
struct Planes {
  std::vector<std::vector<uint8_t>> data;
  size_t row_bytes = 0;
  bool damaged = false;
};

int read_planes(TIFF *tif, const Layout &l, Planes *p) {
  int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
  int per_plane = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
  p->row_bytes = size_t((uint64_t(l.width) * l.bits * per_plane + 7) / 8);
  if (uint64_t(p->row_bytes) * l.height * planes > kMaxRawBytes) return IMAGEKIT_BAD_SIZE;
  p->data.resize(size_t(planes));
  for (std::vector<uint8_t> &plane : p->data) plane.assign(p->row_bytes * l.height, 0);
  if (!l.tiled) {
    uint32_t rows_per_strip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (rows_per_strip == 0 || rows_per_strip > l.height) rows_per_strip = l.height;
    for (int s = 0; s < planes; ++s)
      for (uint32_t row = 0; row < l.height; row += rows_per_strip) {
        uint32_t rows = l.height - row < rows_per_strip ? l.height - row : rows_per_strip;
        tmsize_t want = tmsize_t(rows * p->row_bytes);
        tstrip_t strip = TIFFComputeStrip(tif, row, uint16_t(s));
        if (TIFFReadEncodedStrip(tif, strip, &p->data[size_t(s)][row * p->row_bytes], want) < 0)
          p->damaged = true;
      }
    return IMAGEKIT_OK;
  }
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  tmsize_t tile_size = TIFFTileSize(tif);
  tmsize_t tile_row = TIFFTileRowSize(tif);
  if (tw == 0 || th == 0 || tile_size <= 0 || tile_row <= 0 || (uint64_t(tw) * l.bits * per_plane) % 8)
    return IMAGEKIT_BAD_DATA;
  std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
  for (int s = 0; s < planes; ++s)
    for (uint32_t y = 0; y < l.height; y += th)
      for (uint32_t x = 0; x < l.width; x += tw) {
        if (TIFFReadTile(tif, tile.data(), x, y, 0, uint16_t(s)) < 0) {
          p->damaged = true;
          continue;
        }
        size_t at = size_t(uint64_t(x) * l.bits * per_plane / 8);
        size_t bytes = p->row_bytes - at < size_t(tile_row) ? p->row_bytes - at : size_t(tile_row);
        for (uint32_t r = 0; r < th && y + r < l.height; ++r)
          std::memcpy(&p->data[size_t(s)][(y + r) * p->row_bytes + at], &tile[r * size_t(tile_row)], bytes);
      }
  return IMAGEKIT_OK;
}

// Sample s of pixel x in row y.
unsigned sample_at(const Layout &l, const Planes &p, uint32_t y, uint32_t x, int s) {
  bool separate = l.planar == PLANARCONFIG_SEPARATE;
  const uint8_t *row = &p.data[separate ? size_t(s) : 0][size_t(y) * p.row_bytes];
  size_t index = separate ? x : size_t(x) * l.samples + size_t(s);
  switch (l.bits) {
    case 8: return row[index];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * index, 2);
      return v;
    }
    default: {
      size_t bit = index * l.bits;
      return (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
    }
  }
}

int load_direct(TIFF *tif, const Layout &l, ImageTarget *target) {
  const Orientation shown(l);
  int32_t w = int32_t(shown.shown_width()), h = int32_t(shown.shown_height());
  bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
  unsigned max = l.bits == 16 ? 65535u : (1u << l.bits) - 1;
  int result;
  if (l.photometric == PHOTOMETRIC_RGB) {
    result = target->begin_colour(w, h);
  } else if (grey) {
    RGBQUAD ramp[256];
    int levels = l.bits <= 8 ? int(max) + 1 : 256;
    grey_ramp(ramp, levels);
    result = target->begin_indexed(w, h, ramp, levels, true);
  } else {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return IMAGEKIT_BAD_DATA;
    int count = 1 << l.bits;
    bool eight_bit = true;  // some writers store 8-bit values in the 16-bit colour map
    for (int i = 0; i < count; ++i) eight_bit = eight_bit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    RGBQUAD quads[256];
    for (int i = 0; i < count; ++i)
      quads[i] = eight_bit ? RGBQUAD{uint8_t(blue[i]), uint8_t(green[i]), uint8_t(red[i]), 0}
                           : RGBQUAD{uint8_t(blue[i] >> 8), uint8_t(green[i] >> 8), uint8_t(red[i] >> 8), 0};
    result = target->begin_indexed(w, h, quads, count, false);
  }
  if (result != IMAGEKIT_OK) return result;
  Planes planes;
  result = read_planes(tif, l, &planes);
  if (result != IMAGEKIT_OK) return result;
  int colour_samples = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  bool has_alpha = l.samples > colour_samples;
  // Associated alpha is divided out again: the kit's colours are never premultiplied.
  bool associated = has_alpha && l.extra_kind == EXTRASAMPLE_ASSOCALPHA && colour_samples == 3;
  auto level = [&](unsigned v) { return l.bits == 16 ? narrow16(v) : uint8_t(v); };
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * 3), alpha(static_cast<size_t>(w));
  for (uint32_t y = 0; y < uint32_t(h); ++y) {
    for (uint32_t x = 0; x < uint32_t(w); ++x) {
      uint32_t sx, sy;
      shown.stored(x, y, &sx, &sy);
      if (colour_samples == 3) {
        for (int c = 0; c < 3; ++c) pixels[3 * x + 2 - size_t(c)] = level(sample_at(l, planes, sy, sx, c));
      } else {
        unsigned v = sample_at(l, planes, sy, sx, 0);
        if (l.photometric == PHOTOMETRIC_MINISWHITE) v = max - v;
        pixels[x] = l.bits == 16 ? narrow16(v) : uint8_t(v);
      }
      unsigned a = has_alpha ? sample_at(l, planes, sy, sx, colour_samples) : max;
      alpha[x] = l.bits == 16 ? narrow16(a) : spread(a, max);
      if (associated && alpha[x] != 0 && alpha[x] != 255) {
        uint8_t *p = colour_samples == 3 ? &pixels[3 * x] : &pixels[x];
        for (int c = 0; c < colour_samples; ++c) p[c] = uint8_t(std::min(255, p[c] * 255 / alpha[x]));
      }
    }
    target->put_row(int32_t(y), pixels.data(), alpha.data());
  }
  return planes.damaged ? IMAGEKIT_BAD_DATA : IMAGEKIT_OK;
}

// The RGBA reader's picture in the stored order: asked for the file's own orientation, libtiff
// neither mirrors nor flips its rows.
bool read_rgba_stored(TIFF *tif, const Layout &l, uint32_t *raster) {
  char message[1024];
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return false;
  img.req_orientation = l.orientation;
  bool complete = TIFFRGBAImageGet(&img, raster, l.width, l.height) != 0;
  TIFFRGBAImageEnd(&img);
  return complete;
}

int load_rgba(TIFF *tif, const Layout &l, ImageTarget *target) {
  const Orientation shown(l);
  int32_t w = int32_t(shown.shown_width()), h = int32_t(shown.shown_height());
  if (uint64_t(w) * uint64_t(h) * 4 > kMaxRawBytes) return IMAGEKIT_BAD_SIZE;
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return IMAGEKIT_BAD_FORMAT;
  int result = target->begin_colour(w, h);
  if (result != IMAGEKIT_OK) return result;
  std::vector<uint32_t> raster(size_t(w) * size_t(h), 0);
  bool complete = read_rgba_stored(tif, l, raster.data());
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * 3), alpha(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t sx, sy;
      shown.stored(uint32_t(x), uint32_t(y), &sx, &sy);
      uint32_t p = raster[size_t(sy) * l.width + sx];
      pixels[3 * size_t(x)] = uint8_t(TIFFGetB(p));
      pixels[3 * size_t(x) + 1] = uint8_t(TIFFGetG(p));
      pixels[3 * size_t(x) + 2] = uint8_t(TIFFGetR(p));
      alpha[size_t(x)] = uint8_t(TIFFGetA(p));
    }
    target->put_row(y, pixels.data(), alpha.data());
  }
  return complete ? IMAGEKIT_OK : IMAGEKIT_BAD_DATA;
}

// Writes to a named file with its own error handlers.
int count_write_error(TIFF *, void *user, const char *, const char *, va_list) {
  ++*static_cast<int *>(user);
  return 1;
}

}  // namespace

int info_tiff(const uint8_t *data, size_t size, tiffinfodata *info) {
  if (!is_tiff(data, size)) return IMAGEKIT_BAD_FORMAT;
  Handle h(data, size);
  if (!h.tif) return IMAGEKIT_BAD_DATA;
  Layout l;
  read_layout(h.tif, &l);
  if (l.width == 0 || l.height == 0) return IMAGEKIT_BAD_DATA;
  const Orientation shown(l);
  info->width = int32_t(shown.shown_width());
  info->height = int32_t(shown.shown_height());
  info->bitspersample = l.bits;
  info->samplesperpixel = l.samples;
  // A damaged header can give up to 65,535 bits a sample and as many samples: their product is
  // held at the largest the field holds.
  info->bitsperpixel = int32_t(std::min<uint32_t>(uint32_t(l.bits) * l.samples, INT32_MAX));
  info->extrasamplekind = l.extra_kind;
  info->compression = l.compression;
  info->photometric = l.photometric;
  info->planarconfig = l.planar;
  info->tiled = l.tiled;
  return IMAGEKIT_OK;
}

int load_tiff(const uint8_t *data, size_t size, ImageTarget *target) {
  if (!is_tiff(data, size)) return IMAGEKIT_BAD_FORMAT;
  Handle h(data, size);
  if (!h.tif) return IMAGEKIT_BAD_DATA;
  Layout l;
  read_layout(h.tif, &l);
  if (l.width == 0 || l.height == 0) return IMAGEKIT_BAD_DATA;
  if (l.width > IMAGEKIT_MAX_SIDE || l.height > IMAGEKIT_MAX_SIDE) return IMAGEKIT_BAD_SIZE;
  if (l.samples > kMaxSamples) return IMAGEKIT_BAD_FORMAT;
  if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
    TIFFSetField(h.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    l.photometric = PHOTOMETRIC_RGB;
  }
  int result = direct_kind(l) ? load_direct(h.tif, l, target) : load_rgba(h.tif, l, target);
  return result == IMAGEKIT_OK && h.errors ? IMAGEKIT_BAD_DATA : result;
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<tiffinfodata> imagekit::kTiffInfo = {info_tiff, nullptr, false};

int tiffinfo(const char *name, tiffinfodata *info) { return info_by_name(name, info, kTiffInfo); }
int loadtif(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_tiff); }
int loadtifwithalpha(const char *name, imagedesc *image, imagedesc *alpha) {
  if (!alpha) return IMAGEKIT_BAD_ARGUMENT;
  return load_from_file(name, image, alpha, load_tiff);
}

int savetif(const char *name, const imagedesc *image, int32_t compression) {
  if (!name || !valid_image(image) || (compression != 0 && compression != 1)) return IMAGEKIT_BAD_ARGUMENT;
  int bits = image_bits(image);
  uint32_t w = uint32_t(area_width(image)), h = uint32_t(area_height(image));
  bool grey = bits == 8 && is_grey_ramp(image);
  int errors = 0;
  TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
  if (!opts) return IMAGEKIT_BAD_MEMORY;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, count_write_error, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, ignore_warning, nullptr);
  TIFF *tif = TIFFOpenExt(name, "w", opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) return IMAGEKIT_BAD_OPEN;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bits == 24 ? 3 : 1);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression ? COMPRESSION_LZW : COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               bits == 24 ? PHOTOMETRIC_RGB : grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (bits == 8 && !grey) {
    std::vector<uint16_t> map(3 * 256, 0);
    for (int i = 0; i < palette_count(image); ++i) {
      map[size_t(i)] = uint16_t(image->palette[i].rgbRed * 257);
      map[256 + size_t(i)] = uint16_t(image->palette[i].rgbGreen * 257);
      map[512 + size_t(i)] = uint16_t(image->palette[i].rgbBlue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  }
  std::vector<uint8_t> row(size_t(w) * (bits / 8));
  bool written = true;
  for (uint32_t y = 0; y < h && written; ++y) {
    const uint8_t *in = area_row(image, int32_t(y));
    if (bits == 24) {
      for (size_t x = 0; x < w; ++x)
        row[3 * x] = in[3 * x + 2], row[3 * x + 1] = in[3 * x + 1], row[3 * x + 2] = in[3 * x];
    } else {
      std::memcpy(row.data(), in, w);
    }
    written = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  return written && errors == 0 ? IMAGEKIT_OK : IMAGEKIT_BAD_WRITE;
}
