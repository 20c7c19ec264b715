// BMP files: core (12-byte), information (40-byte) and V4/V5 headers; 1, 2, 4, 8, 16, 24 and
// 32 bits per pixel; RLE4 and RLE8; bit fields; bottom-up and top-down rows.  Every read is
// bounded by the file, every write by the image (ImageTarget).
#include <cstring>

#include "platform/imagekit/formats.h"

namespace imagekit {
namespace {

// Height is kept positive, with its direction in topdown; masks hold red, green and blue for 16-
// and 32-bit pixels; colours counts the palette entries filled.
struct BmpLayout {
  int32_t width = 0, height = 0;
  bool topdown = false;
  int bits = 0;
  uint32_t compression = 0;
  uint32_t header_size = 0;
  uint32_t masks[3] = {};
  RGBQUAD palette[256] = {};
  int colours = 0;
  size_t pixels = 0;  // offset of the pixel data
};

// n bytes at d from the start of a file of size bytes: the headers and colour table lie in the
// first kInfoHeadBytes, and only the pixels' offset is checked against the file's size.
int parse(const uint8_t *d, size_t n, uint64_t size, BmpLayout *b) {
  // 26 bytes cover the 14-byte file header and the core header's fields through bits per pixel at
  // offset 24.
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return IMAGEKIT_BAD_FORMAT;
  b->header_size = get32(d + 14);
  uint32_t hs = b->header_size;
  bool core = hs == 12;
  // 12 is the core header; any other size must lie in 40..1024, and the whole header must be held.
  if (!core && (hs < 40 || hs > 1024)) return IMAGEKIT_BAD_FORMAT;
  if (n < 14 + size_t(hs)) return IMAGEKIT_BAD_DATA;
  int64_t height;
  if (core) {
    b->width = get16(d + 18);
    height = int16_t(get16(d + 20));
    b->bits = get16(d + 24);
  } else {
    b->width = int32_t(get32(d + 18));
    height = int32_t(get32(d + 22));
    b->bits = get16(d + 28);
    b->compression = get32(d + 30);
  }
  b->topdown = height < 0;
  // height is 64-bit, so negating -2147483648 cannot overflow before the side check.
  height = height < 0 ? -height : height;
  if (b->width < 1 || height < 1) return IMAGEKIT_BAD_DATA;
  if (b->width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE) return IMAGEKIT_BAD_SIZE;
  b->height = int32_t(height);
  int bits = b->bits;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return IMAGEKIT_BAD_FORMAT;
  size_t after_header = 14 + size_t(hs);
  switch (b->compression) {
    case BI_RGB: break;
    case BI_RLE8: if (bits != 8) return IMAGEKIT_BAD_FORMAT; break;
    case BI_RLE4: if (bits != 4) return IMAGEKIT_BAD_FORMAT; break;
    case BI_BITFIELDS:
      if ((bits != 16 && bits != 32) || hs == 64) return IMAGEKIT_BAD_FORMAT;
      // Headers of 52 bytes or more hold the masks at offsets 54, 58 and 62; a shorter header has
      // them as 12 bytes after it, which after_header then skips.
      if (hs >= 52) {
        for (int i = 0; i < 3; ++i) b->masks[i] = get32(d + 54 + 4 * i);
      } else {
        if (n < after_header + 12) return IMAGEKIT_BAD_DATA;
        for (int i = 0; i < 3; ++i) b->masks[i] = get32(d + after_header + 4 * i);
        after_header += 12;
      }
      break;
    default: return IMAGEKIT_BAD_FORMAT;
  }
  if (b->compression != BI_BITFIELDS) {
    // Without bit fields, 16 bits is 5-5-5 with the top bit unused, and 32 bits is 8-8-8 with blue
    // lowest.
    if (bits == 16) b->masks[0] = 0x7C00, b->masks[1] = 0x03E0, b->masks[2] = 0x001F;
    if (bits == 32) b->masks[0] = 0xFF0000, b->masks[1] = 0xFF00, b->masks[2] = 0xFF;
  }
  if (bits <= 8) {
    uint32_t used = core ? 0 : get32(d + 46);
    // biClrUsed at offset 46 limits the table: at 8 bits, 16 used reads 16 entries, while 0 or 300
    // reads 256.
    uint32_t count = used && used < (1u << bits) ? used : (1u << bits);
    size_t entry = core ? 3 : 4;
    // Core entries are 3 bytes and others 4; dividing instead of multiplying avoids overflow.
    if ((n - after_header) / entry < count) return IMAGEKIT_BAD_DATA;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t *p = d + after_header + i * entry;
      b->palette[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
    b->colours = int(count);
  }
  b->pixels = get32(d + 10);
  // Only the start of the pixels is checked here; each row is bounded when it is loaded.
  if (b->pixels >= size) return IMAGEKIT_BAD_DATA;
  return IMAGEKIT_OK;
}

bool grey_palette(const BmpLayout &b) {
  for (int i = 0; i < b.colours; ++i)
    if (b.palette[i].rgbRed != b.palette[i].rgbGreen || b.palette[i].rgbRed != b.palette[i].rgbBlue)
      return false;
  // An empty palette does not count as grey.
  return b.colours > 0;
}

struct Channel {
  uint32_t mask;
  int shift;
  uint32_t max;
};

Channel channel(uint32_t mask) {
  Channel c{mask, 0, 0};
  if (!mask) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  c.max = mask >> c.shift;
  return c;
}

uint8_t take(const Channel &c, uint32_t pixel) {
  return c.max ? scale_field((pixel & c.mask) >> c.shift, c.max) : 0;
}

// Unpacks one stored row into indices or blue, green, red triples.
void unpack_row(const BmpLayout &b, const Channel ch[3], const uint8_t *in, uint8_t *out) {
  int32_t w = b.width;
  switch (b.bits) {
    case 1: case 2: case 4: {
      int per_byte = 8 / b.bits;
      unsigned mask = (1u << b.bits) - 1;
      for (int32_t x = 0; x < w; ++x)
        out[x] = uint8_t((in[x / per_byte] >> ((per_byte - 1 - x % per_byte) * b.bits)) & mask);
      break;
    }
    case 8: std::memcpy(out, in, size_t(w)); break;
    case 24: std::memcpy(out, in, size_t(w) * 3); break;
    default:
      for (int32_t x = 0; x < w; ++x, out += 3) {
        uint32_t p = b.bits == 16 ? get16(in + 2 * x) : get32(in + 4 * x);
        // ch[2] fills the first byte and ch[0] the third, giving blue, green, red, as the stored
        // 24-bit rows are.
        out[0] = take(ch[2], p), out[1] = take(ch[1], p), out[2] = take(ch[0], p);
      }
  }
}

int load_plain(const uint8_t *d, size_t n, const BmpLayout &b, ImageTarget *t) {
  size_t stride = dib_row_bytes(uint32_t(b.width), uint32_t(b.bits));
  // needed is the row without padding, so a last row short of its padding still loads: width 3 at
  // 24 bits needs 9 of a 12-byte stride.
  size_t needed = (size_t(b.width) * b.bits + 7) / 8;
  Channel ch[3] = {channel(b.masks[0]), channel(b.masks[1]), channel(b.masks[2])};
  std::vector<uint8_t> row(size_t(b.width) * 3);
  for (int32_t r = 0; r < b.height; ++r) {
    size_t at = b.pixels + size_t(r) * stride;
    if (at > n || n - at < needed) return IMAGEKIT_BAD_DATA;
    unpack_row(b, ch, d + at, row.data());
    t->put_row(b.topdown ? r : b.height - 1 - r, row.data());
  }
  return IMAGEKIT_OK;
}

// RLE4 and RLE8, one row buffer at a time: pixels that a delta or an end of line passes over
// stay index 0.
int load_rle(const uint8_t *d, size_t n, const BmpLayout &b, ImageTarget *t) {
  // Byte pairs: a count above 0 repeats value; 0,0 ends a line; 0,1 ends the bitmap; 0,2 moves by
  // the next two bytes; 0,n with n >= 3 copies n literal pixels.
  std::vector<uint8_t> row(size_t(b.width), 0);
  bool four = b.compression == BI_RLE4;
  int32_t x = 0, r = 0;
  size_t p = b.pixels;
  auto flush = [&]() {
    if (r < b.height) t->put_row(b.topdown ? r : b.height - 1 - r, row.data());
    std::fill(row.begin(), row.end(), 0);
    ++r;
    x = 0;
  };
  auto set = [&](uint8_t v) {
    if (x < b.width) row[size_t(x)] = v;
    ++x;
  };
  bool truncated = false;
  while (r < b.height && !truncated) {
    // p starts below n and is clamped to n, so n - p cannot wrap.
    if (n - p < 2) {
      truncated = true;
      break;
    }
    uint8_t count = d[p], value = d[p + 1];
    p += 2;
    if (count) {
      for (int i = 0; i < count && x < b.width; ++i)
        set(four ? uint8_t(i & 1 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      flush();
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (n - p < 2) {
        truncated = true;
        break;
      }
      int32_t dx = d[p], dy = d[p + 1];
      p += 2;
      // Each row the delta passes down is emitted with its column kept, and then x moves right by
      // dx.
      for (int32_t i = 0; i < dy && r < b.height; ++i) {
        int32_t keep = x;
        flush();
        x = keep;
      }
      x += dx;
    } else {
      // In RLE4, value 5 takes 3 bytes, and p then advances 4 to keep pairs on even offsets;
      // clamping to n covers padding past the end.
      size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (n - p < bytes) {
        truncated = true;
        break;
      }
      for (int i = 0; i < value; ++i)
        set(four ? uint8_t(i & 1 ? d[p + i / 2] & 15 : d[p + i / 2] >> 4) : d[p + i]);
      p += (bytes + 1) & ~size_t(1);
      if (p > n) p = n;
    }
  }
  while (r < b.height) flush();
  return truncated ? IMAGEKIT_BAD_DATA : IMAGEKIT_OK;
}

}  // namespace

int info_bmp(const uint8_t *data, size_t size, BITMAPINFOHEADER *info) {
  return info_bmp_head(data, size, size, info);
}

int info_bmp_head(const uint8_t *head, size_t held, uint64_t size, BITMAPINFOHEADER *info) {
  BmpLayout b;
  int result = parse(head, held, size, &b);
  if (result != IMAGEKIT_OK) return result;
  // biHeight comes back positive even for a top-down file; biClrUsed is the number of palette
  // entries read.
  std::memset(info, 0, sizeof(*info));
  info->biSize = b.header_size;
  info->biWidth = b.width;
  info->biHeight = b.height;
  info->biPlanes = 1;
  info->biBitCount = uint16_t(b.bits);
  info->biCompression = b.compression;
  info->biClrUsed = uint32_t(b.colours);
  return IMAGEKIT_OK;
}

int load_bmp(const uint8_t *data, size_t size, ImageTarget *target) {
  BmpLayout b;
  int result = parse(data, size, size, &b);
  if (result != IMAGEKIT_OK) return result;
  // Up to 8 bits the target takes indices and the palette; deeper files give colour rows.
  result = b.bits <= 8 ? target->begin_indexed(b.width, b.height, b.palette, b.colours, grey_palette(b))
                       : target->begin_colour(b.width, b.height);
  if (result != IMAGEKIT_OK) return result;
  return b.compression == BI_RLE4 || b.compression == BI_RLE8 ? load_rle(data, size, b, target)
                                                              : load_plain(data, size, b, target);
}

int save_bmp(const imagedesc *image, int32_t compression, std::vector<uint8_t> *out) {
  if (!valid_image(image) || compression != 0) return IMAGEKIT_BAD_ARGUMENT;
  int bits = image_bits(image);
  int32_t w = area_width(image), h = area_height(image);
  uint32_t stride = dib_row_bytes(uint32_t(w), uint32_t(bits));
  uint32_t colours = bits == 8 ? uint32_t(palette_count(image)) : 0;
  // 256 colours give a pixel offset of 14 + 40 + 1024 = 1078.
  uint32_t offset = 14 + 40 + colours * 4;
  uint64_t total = offset + uint64_t(stride) * uint32_t(h);
  // The file header stores the size in 32 bits, so larger images are refused before anything is
  // appended.
  if (total > 0xFFFFFFFFu) return IMAGEKIT_BAD_SIZE;
  out->clear();
  out->reserve(size_t(total));
  out->push_back('B');
  out->push_back('M');
  put32(out, uint32_t(total));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, unsigned(bits));
  put32(out, BI_RGB);
  put32(out, stride * uint32_t(h));
  put32(out, 2835);  // 72 dots per inch
  put32(out, 2835);
  put32(out, colours);
  put32(out, colours);
  for (uint32_t i = 0; i < colours; ++i) {
    const RGBQUAD &p = image->palette[i];
    out->insert(out->end(), {p.rgbBlue, p.rgbGreen, p.rgbRed, 0});
  }
  size_t row_bytes = size_t(w) * (bits / 8);
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t *row = area_row(image, y);
    out->insert(out->end(), row, row + row_bytes);
    out->insert(out->end(), stride - row_bytes, 0);
  }
  return IMAGEKIT_OK;
}

}  // namespace imagekit

using namespace imagekit;

// Because a head function is given, info_from_head never reads a whole BMP file for its
// information.
const InfoCall<BITMAPINFOHEADER> imagekit::kBmpInfo = {info_bmp, info_bmp_head, false, nullptr};

int bmpinfo(const char *name, BITMAPINFOHEADER *info) { return info_by_name(name, info, kBmpInfo); }
int loadbmp(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_bmp); }
int savebmp(const char *name, const imagedesc *image, int32_t compression) {
  std::vector<uint8_t> out;
  int result = save_bmp(image, compression, &out);
  return result != IMAGEKIT_OK ? result : write_whole_file(name, out);
}
