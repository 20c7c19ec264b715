// PCX files: run-length coded scan lines of one to four planes of 1, 2, 4 or 8 bits; the
// 16-colour header palette, or the 256-colour palette behind a 0x0C byte at the end of the
// file.  Reads are bounded by the file, writes by the image (ImageTarget).
#include <cstring>

#include "platform/imagekit/formats.h"

namespace imagekit {
namespace {

struct PcxLayout {
  int version = 0, bits = 0, planes = 0;
  int32_t width = 0, height = 0;
  size_t line_bytes = 0;  // bytes of one plane of a scan line
  RGBQUAD palette[256] = {};
  int colours = 0;
  bool grey = false;
};

int parse(const uint8_t *d, size_t n, PcxLayout *p) {
  // Rejects input shorter than the 128-byte header, or whose first byte is not 0x0A or whose third
  // byte is not 1. It then takes the bit depth, the plane count and the scan-line byte count from
  // fixed header offsets.
  if (n < 128 || d[0] != 0x0A || d[2] != 1) return IMAGEKIT_BAD_FORMAT;
  p->version = d[1];
  p->bits = d[3];
  p->planes = d[65];
  int xmin = get16(d + 4), ymin = get16(d + 6), xmax = get16(d + 8), ymax = get16(d + 10);
  p->line_bytes = get16(d + 66);
  if (p->bits != 1 && p->bits != 2 && p->bits != 4 && p->bits != 8) return IMAGEKIT_BAD_FORMAT;
  // The only combinations kept are 1, 2, 4 or 8 bits in one plane, 1 bit in up to four planes, and
  // 8 bits in three or four planes.
  if (p->planes < 1 || p->planes > 4 || (p->bits == 8 && p->planes == 2) ||
      (p->bits != 1 && p->bits != 8 && p->planes > 1))
    return IMAGEKIT_BAD_FORMAT;
  if (xmax < xmin || ymax < ymin) return IMAGEKIT_BAD_DATA;
  p->width = xmax - xmin + 1;
  p->height = ymax - ymin + 1;
  // Each plane of a line must hold width × bits bits; for example a width of 10 at 1 bit needs at
  // least 2 line bytes.
  if (p->line_bytes * 8 < size_t(p->width) * p->bits) return IMAGEKIT_BAD_DATA;
  if (p->bits == 8 && p->planes == 1) {
    // The 256-colour palette is taken only when the byte 769 from the end is 0x0C; the 768 bytes
    // after it are red, green, blue triples, stored here as RGBQUAD blue, green, red.
    if (n >= 128 + 769 && d[n - 769] == 0x0C) {
      for (int i = 0; i < 256; ++i) {
        const uint8_t *c = d + n - 768 + 3 * i;
        p->palette[i] = RGBQUAD{c[2], c[1], c[0], 0};
      }
    } else {
      // Without that marker the indices are read as grey levels, and decode then reads scan-line
      // data up to the very end of the file.
      grey_ramp(p->palette, 256);
      p->grey = true;
    }
    p->colours = 256;
  } else if (p->bits * p->planes <= 4) {
    p->colours = 1 << (p->bits * p->planes);
    // A 2-colour image from a header version below 5 gets fixed black and white. Otherwise the
    // entries come from the header palette at offset 16: 16 triples cover up to 4 bits per pixel.
    // Eight-bit images with three or four planes get no palette.
    if (p->colours == 2 && p->version < 5) {
      p->palette[0] = RGBQUAD{0, 0, 0, 0};
      p->palette[1] = RGBQUAD{255, 255, 255, 0};
    } else {
      for (int i = 0; i < p->colours; ++i) {
        const uint8_t *c = d + 16 + 3 * i;
        p->palette[i] = RGBQUAD{c[2], c[1], c[0], 0};
      }
    }
  }
  return IMAGEKIT_OK;
}

// Pixel x of a scan line's planes, planes of 1 bit combined into an index.
uint8_t index_at(const PcxLayout &p, const uint8_t *line, int32_t x) {
  if (p.bits == 8) return line[x];
  if (p.planes == 1) {
    int per_byte = 8 / p.bits;
    // Leftmost pixels sit in the high bits; for example at 2 bits, x = 5 is byte 1, shifted right
    // by 4 and masked with 3.
    return uint8_t((line[x / per_byte] >> ((per_byte - 1 - x % per_byte) * p.bits)) & ((1 << p.bits) - 1));
  }
  uint8_t v = 0;
  for (int plane = 0; plane < p.planes; ++plane)
    v |= uint8_t(((line[size_t(plane) * p.line_bytes + size_t(x / 8)] >> (7 - x % 8)) & 1) << plane);
  return v;
}

int decode(const uint8_t *d, size_t n, const PcxLayout &p, ImageTarget *target) {
  size_t line_total = p.line_bytes * size_t(p.planes);
  std::vector<uint8_t> line(line_total), out(size_t(p.width) * 3), alpha(static_cast<size_t>(p.width));
  bool colour = p.bits == 8 && p.planes >= 3;
  size_t at = 128;
  // For an image with a trailing palette, the RLE data stops before the 0x0C marker, so runs never
  // read into the palette.
  size_t end = p.bits == 8 && p.planes == 1 && !p.grey ? n - 769 : n;
  // A run may carry on into the next scan line.
  size_t pending = 0;
  uint8_t pending_value = 0;
  for (int32_t y = 0; y < p.height; ++y) {
    size_t filled = 0;
    while (filled < line_total) {
      if (pending) {
        size_t k = pending < line_total - filled ? pending : line_total - filled;
        std::memset(&line[filled], pending_value, k);
        filled += k;
        pending -= k;
        continue;
      }
      if (at >= end) return IMAGEKIT_BAD_DATA;
      uint8_t b = d[at++];
      // A byte with both top bits set is a count (its low 6 bits) followed by the value to repeat.
      // A count of 0 adds nothing.
      if ((b & 0xC0) == 0xC0) {
        if (at >= end) return IMAGEKIT_BAD_DATA;
        pending = b & 0x3F;
        pending_value = d[at++];
      } else {
        line[filled++] = b;
      }
    }
    if (colour) {
      for (int32_t x = 0; x < p.width; ++x) {
        // Planes 0, 1 and 2 are red, green and blue, so they are written to out in blue, green,
        // red order. A fourth plane becomes alpha; otherwise alpha is 255.
        out[size_t(x) * 3 + 2] = line[size_t(x)];
        out[size_t(x) * 3 + 1] = line[p.line_bytes + size_t(x)];
        out[size_t(x) * 3 + 0] = line[2 * p.line_bytes + size_t(x)];
        alpha[size_t(x)] = p.planes == 4 ? line[3 * p.line_bytes + size_t(x)] : 255;
      }
      target->put_row(y, out.data(), alpha.data());
    } else {
      for (int32_t x = 0; x < p.width; ++x) out[size_t(x)] = index_at(p, line.data(), x);
      target->put_row(y, out.data());
    }
  }
  return IMAGEKIT_OK;
}

// Run-length codes one plane of a scan line.
void encode_plane(const uint8_t *in, size_t count, std::vector<uint8_t> *out) {
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 63 && in[i + run] == in[i]) ++run;
    // A lone byte with both top bits set must still be escaped as a run of 1, or it would be read
    // as a count; for example 0xC5 becomes 0xC1 0xC5.
    if (run > 1 || (in[i] & 0xC0) == 0xC0) out->push_back(uint8_t(0xC0 | run));
    out->push_back(in[i]);
    i += run;
  }
}

}  // namespace

int info_pcx(const uint8_t *data, size_t size, pcxinfodata *info) {
  return info_pcx_head(data, size, size, info);
}

// The information comes from the 128-byte header alone: the colour table that parse takes from
// the end of the bytes it is given is no part of it.
int info_pcx_head(const uint8_t *head, size_t held, uint64_t, pcxinfodata *info) {
  PcxLayout p;
  int result = parse(head, held, &p);
  if (result != IMAGEKIT_OK) return result;
  info->width = p.width;
  info->height = p.height;
  info->bitsperpixel = p.bits * p.planes;
  info->planes = p.planes;
  info->bitsperplane = p.bits;
  info->version = p.version;
  return IMAGEKIT_OK;
}

int load_pcx(const uint8_t *data, size_t size, ImageTarget *target) {
  PcxLayout p;
  int result = parse(data, size, &p);
  if (result != IMAGEKIT_OK) return result;
  // An image must be begun on the target before decode sends rows to it, and a failure to begin
  // stops the load.
  result = p.bits == 8 && p.planes >= 3
               ? target->begin_colour(p.width, p.height)
               : target->begin_indexed(p.width, p.height, p.palette, p.colours, p.grey);
  return result != IMAGEKIT_OK ? result : decode(data, size, p, target);
}

int save_pcx(const imagedesc *image, std::vector<uint8_t> *out) {
  if (!valid_image(image)) return IMAGEKIT_BAD_ARGUMENT;
  int bits = image_bits(image);
  int32_t w = area_width(image), h = area_height(image);
  int planes = bits == 24 ? 3 : 1;
  // Plane lines are padded to an even byte count; for example a width of 5 gives 6. The padding
  // bytes stay 0 because plane starts zeroed and only the first w bytes are rewritten.
  size_t line_bytes = (size_t(w) + 1) & ~size_t(1);
  out->assign(128, 0);
  uint8_t *hd = out->data();
  hd[0] = 0x0A;
  hd[1] = 5;
  hd[2] = 1;
  hd[3] = 8;
  // xmin and ymin stay 0 from assign, so xmax = w - 1 and ymax = h - 1 give parse back the same
  // size.
  hd[8] = uint8_t(w - 1), hd[9] = uint8_t((w - 1) >> 8);
  hd[10] = uint8_t(h - 1), hd[11] = uint8_t((h - 1) >> 8);
  hd[12] = 72, hd[14] = 72;
  hd[65] = uint8_t(planes);
  hd[66] = uint8_t(line_bytes), hd[67] = uint8_t(line_bytes >> 8);
  hd[68] = bits == 8 && is_grey_ramp(image) ? 2 : 1;
  std::vector<uint8_t> plane(line_bytes, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *row = area_row(image, y);
    for (int c = 0; c < planes; ++c) {
      // A 24-bit row is blue, green, red, so plane c takes byte 2 - c, which makes plane 0 red, as
      // decode expects.
      for (int32_t x = 0; x < w; ++x) plane[size_t(x)] = bits == 8 ? row[x] : row[size_t(x) * 3 + 2 - c];
      encode_plane(plane.data(), line_bytes, out);
    }
  }
  if (bits == 8) {
    // The 0x0C marker and the 768-byte palette close the file, where parse looks for them. Entries
    // beyond palette_count are written as zero.
    out->push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD &p = image->palette[i];
      bool used = i < palette_count(image);
      out->insert(out->end(), {used ? p.rgbRed : uint8_t(0), used ? p.rgbGreen : uint8_t(0),
                               used ? p.rgbBlue : uint8_t(0)});
    }
  }
  return IMAGEKIT_OK;
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<pcxinfodata> imagekit::kPcxInfo = {info_pcx, info_pcx_head, false, nullptr};

int pcxinfo(const char *name, pcxinfodata *info) { return info_by_name(name, info, kPcxInfo); }
int loadpcx(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_pcx); }
int savepcx(const char *name, const imagedesc *image) {
  std::vector<uint8_t> out;
  int result = save_pcx(image, &out);
  return result != IMAGEKIT_OK ? result : write_whole_file(name, out);
}
