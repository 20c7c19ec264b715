// TIFF files through libtiff, read from memory (the information also from an open file, of
// which it reads the directory and the tags it looks at), strips and tiles, contiguous and separate
// planes: the kinds read sample by sample (tiff_samples.cpp), and the other photometric kinds
// (YCbCr, 8-bit CMYK) through libtiff's RGBA reader.  Every path shows the picture as its
// orientation tag says (mirrored, flipped or transposed rows), and the information call gives
// the size as shown; it refuses the kinds that neither path reads, so that such a file is
// turned away when it is looked at, not when it is loaded.  Errors and warnings go to handlers
// of each handle, never to the terminal.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/files/files.h"
#include "platform/imagekit/formats.h"
#include "platform/imagekit/tiff_layout.h"

namespace imagekit {
namespace {

constexpr tmsize_t kMaxLibraryAlloc = tmsize_t(256) * 1024 * 1024;
// More samples per pixel than any colour kind with its alpha and a few extra samples holds:
// such a header is damage, and its rows would only make the raw planes huge.
constexpr uint16_t kMaxSamples = 16;

// The file's bytes in memory, or (data null) the open file fd.
struct Stream {
  const uint8_t *data;
  int fd;
  uint64_t size, pos;
};

tmsize_t stream_read(thandle_t h, void *buf, tmsize_t count) {
  auto *s = static_cast<Stream *>(h);
  if (count < 0) return 0;
  uint64_t n = s->pos < s->size ? s->size - s->pos : 0;
  if (uint64_t(count) < n) n = uint64_t(count);
  if (s->data) {
    std::memcpy(buf, s->data + s->pos, size_t(n));
  } else {
    const int64_t got = zuvo_file_read_at(s->fd, s->pos, buf, size_t(n));
    n = got > 0 ? uint64_t(got) : 0;
  }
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
  explicit Handle(const Stream &from) : stream(from) {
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

void read_layout(TIFF *tif, TiffLayout *l) {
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
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l->inkset);
  // Floating-point samples span 0 to 1 unless the file gives their range.
  double low = 0, high = 0;
  if (l->format == SAMPLEFORMAT_IEEEFP && TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &low) &&
      TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &high) && high > low)
    l->sample_min = low, l->sample_max = high;
}

// libtiff's RGBA reader takes the picture when it can begin reading it.
bool rgba_kind(TIFF *tif) {
  char message[1024];
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 0, message)) return false;
  TIFFRGBAImageEnd(&img);
  return true;
}

// libtiff's JPEG codec decodes 8-bit samples only.
bool jpeg_decodes(const TiffLayout &l) {
  return (l.compression != COMPRESSION_JPEG && l.compression != COMPRESSION_OJPEG) || l.bits == 8;
}

// A kind that one of the two paths reads.
bool readable_kind(TIFF *tif, const TiffLayout &l) {
  return jpeg_decodes(l) && (tiff_sample_kind(l) || rgba_kind(tif));
}

// The RGBA reader's picture in the stored order: asked for the file's own orientation, libtiff
// neither mirrors nor flips its rows.
bool read_rgba_stored(TIFF *tif, const TiffLayout &l, uint32_t *raster) {
  char message[1024];
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return false;
  img.req_orientation = l.orientation;
  bool complete = TIFFRGBAImageGet(&img, raster, l.width, l.height) != 0;
  TIFFRGBAImageEnd(&img);
  return complete;
}

int load_rgba(TIFF *tif, const TiffLayout &l, ImageTarget *target) {
  const TiffOrientation shown(l);
  int32_t w = int32_t(shown.shown_width()), h = int32_t(shown.shown_height());
  if (uint64_t(w) * uint64_t(h) * 4 > kTiffMaxRawBytes) return IMAGEKIT_BAD_SIZE;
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

// The information of a TIFF file whose signature has been seen.
int info_of(const Stream &stream, tiffinfodata *info) {
  Handle h(stream);
  if (!h.tif) return IMAGEKIT_BAD_DATA;
  TiffLayout l;
  read_layout(h.tif, &l);
  if (l.width == 0 || l.height == 0) return IMAGEKIT_BAD_DATA;
  const TiffOrientation shown(l);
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
  return readable_kind(h.tif, l) ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

// The information from the open file fd of size bytes.
int info_tiff_file(int fd, uint64_t size, tiffinfodata *info) {
  uint8_t signature[8];
  if (size < sizeof signature || zuvo_file_read_at(fd, 0, signature, sizeof signature) != int64_t(sizeof signature))
    return IMAGEKIT_BAD_FORMAT;
  if (!is_tiff(signature, sizeof signature)) return IMAGEKIT_BAD_FORMAT;
  return info_of(Stream{nullptr, fd, size, 0}, info);
}

}  // namespace

int info_tiff(const uint8_t *data, size_t size, tiffinfodata *info) {
  if (!is_tiff(data, size)) return IMAGEKIT_BAD_FORMAT;
  return info_of(Stream{data, -1, size, 0}, info);
}

int load_tiff(const uint8_t *data, size_t size, ImageTarget *target) {
  if (!is_tiff(data, size)) return IMAGEKIT_BAD_FORMAT;
  Handle h(Stream{data, -1, size, 0});
  if (!h.tif) return IMAGEKIT_BAD_DATA;
  TiffLayout l;
  read_layout(h.tif, &l);
  if (l.width == 0 || l.height == 0) return IMAGEKIT_BAD_DATA;
  if (l.width > IMAGEKIT_MAX_SIDE || l.height > IMAGEKIT_MAX_SIDE) return IMAGEKIT_BAD_SIZE;
  if (l.samples > kMaxSamples || !jpeg_decodes(l)) return IMAGEKIT_BAD_FORMAT;
  if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
    TIFFSetField(h.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    l.photometric = PHOTOMETRIC_RGB;
  }
  int result = tiff_sample_kind(l) ? load_tiff_samples(h.tif, l, target) : load_rgba(h.tif, l, target);
  return result == IMAGEKIT_OK && h.errors ? IMAGEKIT_BAD_DATA : result;
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<tiffinfodata> imagekit::kTiffInfo = {info_tiff, nullptr, false, info_tiff_file};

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
