// Targa files: colour-mapped (1), true colour (2) and grey (3) images and their RLE forms
// (9, 10, 11); 15, 16, 24 and 32-bit pixels and colour maps, grey of 8 bits or of 16 (grey,
// then its attribute byte as alpha); both vertical and horizontal origins.  Reads are bounded
// by the file, writes by the image (ImageTarget).
#include <algorithm>
#include <cstring>

#include "platform/imagekit/formats.h"

namespace imagekit {
namespace {

// Header fields as parsed; data is the byte offset of the first pixel packet or row, and palette
// and palette_alpha are filled only for colour-mapped images.
struct TgaLayout {
  int idlength = 0, cmaptype = 0, type = 0;
  int cmapstart = 0, cmaplength = 0, cmapbits = 0;
  int32_t width = 0, height = 0;
  int bits = 0, descriptor = 0;
  size_t data = 0;
  RGBQUAD palette[256] = {};
  uint8_t palette_alpha[256] = {};
};

// Bytes per stored pixel, rounding up: 15 bits take 2 bytes, 24 take 3.
int pixel_bytes(int bits) { return (bits + 7) / 8; }

// One stored true-colour pixel as blue, green, red and alpha.
void colour_of(const uint8_t *p, int bits, int attribute_bits, uint8_t out[3], uint8_t *alpha) {
  // The 16-bit word holds five bits each of blue (lowest), green and red; bit 15 becomes alpha
  // only for 16-bit pixels with attribute bits, so 0x8000 set gives 255 and clear gives 0.
  if (bits == 15 || bits == 16) {
    unsigned v = get16(p);
    out[0] = scale_field(v & 31, 31);
    out[1] = scale_field((v >> 5) & 31, 31);
    out[2] = scale_field((v >> 10) & 31, 31);
    *alpha = bits == 16 && attribute_bits ? (v & 0x8000 ? 255 : 0) : 255;
  } else {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    *alpha = bits == 32 && attribute_bits ? p[3] : 255;
  }
}

// n bytes at d from the start of a file of size bytes: the header and the colour map entries
// read lie in the first kInfoHeadBytes, and the whole colour map is checked against the size.
int parse(const uint8_t *d, size_t n, uint64_t size, TgaLayout *t) {
  if (n < 18) return IMAGEKIT_BAD_FORMAT;
  t->idlength = d[0];
  t->cmaptype = d[1];
  t->type = d[2];
  t->cmapstart = get16(d + 3);
  t->cmaplength = get16(d + 5);
  t->cmapbits = d[7];
  t->width = get16(d + 12);
  t->height = get16(d + 14);
  t->bits = d[16];
  t->descriptor = d[17];
  int base = t->type & 7;
  // Masking off bit 3 (the RLE flag) accepts only types 1, 2, 3, 9, 10 and 11; type 0 or 12, for
  // instance, is refused.
  if ((t->type & ~8) < 1 || (t->type & ~8) > 3 || t->cmaptype > 1) return IMAGEKIT_BAD_FORMAT;
  // A colour-mapped image needs a colour map and one-byte indices.
  if (base == 1 && (t->cmaptype != 1 || t->bits != 8)) return IMAGEKIT_BAD_FORMAT;
  if (base == 2 && t->bits != 15 && t->bits != 16 && t->bits != 24 && t->bits != 32)
    return IMAGEKIT_BAD_FORMAT;
  if (base == 3 && t->bits != 8 && t->bits != 16) return IMAGEKIT_BAD_FORMAT;
  // A colour map present in a true-colour or grey file must still have a known entry size, because
  // its bytes are skipped using that size.
  if (t->cmaptype == 1 && t->cmapbits != 15 && t->cmapbits != 16 && t->cmapbits != 24 &&
      t->cmapbits != 32)
    return IMAGEKIT_BAD_FORMAT;
  // The colour map follows the 18-byte header and the image id.
  size_t cmap = 18 + size_t(t->idlength);
  size_t cmap_bytes = t->cmaptype ? size_t(t->cmaplength) * pixel_bytes(t->cmapbits) : 0;
  // The whole colour map must lie within the file, even though only its first entries are read.
  if (size < cmap + cmap_bytes) return IMAGEKIT_BAD_DATA;
  t->data = cmap + cmap_bytes;
  // The entries up to index 255 are read: the bytes given must hold them.
  const int read = t->cmapstart > 255 ? 0 : std::min(t->cmaplength, 256 - t->cmapstart);
  // Example: cmapstart 250 and cmaplength 20 read 6 entries; with 24-bit entries the given bytes
  // must reach cmap + 18.
  if (base == 1 && n < cmap + size_t(read) * pixel_bytes(t->cmapbits)) return IMAGEKIT_BAD_DATA;
  if (base == 1) {
    for (int i = 0; i < t->cmaplength; ++i) {
      int index = t->cmapstart + i;
      if (index > 255) break;
      uint8_t bgr[3];
      // Palette entries carry alpha only when they are 16 or 32 bits; 15 and 24-bit entries get
      // alpha 255 whatever the descriptor says.
      colour_of(d + cmap + size_t(i) * pixel_bytes(t->cmapbits), t->cmapbits,
                t->cmapbits == 32 || t->cmapbits == 16, bgr, &t->palette_alpha[index]);
      t->palette[index] = RGBQUAD{bgr[0], bgr[1], bgr[2], 0};
    }
  }
  return IMAGEKIT_OK;
}

// Converts one stored row at a time into reused buffers of width*3 colour bytes and width alpha
// bytes; stored_row counts the rows put so far, and decode's RLE loop stops on it.
struct RowWriter {
  const TgaLayout &t;
  ImageTarget *target;
  std::vector<uint8_t> pixels, alpha;
  int32_t stored_row = 0;

  // Converts a stored row and puts it at its place in the picture.
  void put(const uint8_t *row) {
    int base = t.type & 7;
    int size = pixel_bytes(t.bits);
    bool reversed = t.descriptor & 0x10;
    int attribute_bits = t.descriptor & 15;
    for (int32_t i = 0; i < t.width; ++i) {
      const uint8_t *p = row + size_t(i) * size;
      // With a right-to-left origin, stored pixel i goes to column width-1-i; for width 4, i = 0
      // lands at x = 3.
      int32_t x = reversed ? t.width - 1 - i : i;
      if (base == 2) {
        colour_of(p, t.bits, attribute_bits, &pixels[size_t(x) * 3], &alpha[size_t(x)]);
      } else if (base == 3) {
        pixels[size_t(x)] = p[0];
        // For 16-bit grey, the second byte is the attribute byte, used as alpha only when the
        // descriptor gives attribute bits.
        alpha[size_t(x)] = size == 2 && attribute_bits ? p[1] : 255;
      } else {
        pixels[size_t(x)] = p[0];
        alpha[size_t(x)] = attribute_bits ? t.palette_alpha[p[0]] : 255;
      }
    }
    // Without the top-origin bit, rows are stored bottom-up: with height 10, stored row 0 becomes
    // y = 9.
    int32_t y = t.descriptor & 0x20 ? stored_row : t.height - 1 - stored_row;
    target->put_row(y, pixels.data(), alpha.data());
    ++stored_row;
  }
};

int decode(const uint8_t *d, size_t n, const TgaLayout &t, ImageTarget *target) {
  size_t size = size_t(pixel_bytes(t.bits));
  size_t row_bytes = size * size_t(t.width);
  RowWriter writer{t, target, std::vector<uint8_t>(size_t(t.width) * 3),
                   std::vector<uint8_t>(size_t(t.width)), 0};
  size_t p = t.data;
  if (!(t.type & 8)) {
    for (int32_t r = 0; r < t.height; ++r, p += row_bytes) {
      // p never passes n here, so n - p cannot wrap, and comparing it avoids forming p +
      // row_bytes.
      if (n - p < row_bytes) return IMAGEKIT_BAD_DATA;
      writer.put(d + p);
    }
    return IMAGEKIT_OK;
  }
  // Packets may run on from one row into the next.
  std::vector<uint8_t> row(row_bytes);
  size_t filled = 0;
  while (writer.stored_row < t.height) {
    if (p >= n) return IMAGEKIT_BAD_DATA;
    uint8_t header = d[p++];
    // The low seven bits plus one give 1 to 128 pixels; header 0x83 is a run of 4 copies of one
    // pixel, and 0x02 is 3 raw pixels.
    size_t count = (header & 0x7F) + 1u;
    bool run = header & 0x80;
    // A run packet holds one pixel; a raw packet holds count pixels.
    if (n - p < (run ? size : size * count)) return IMAGEKIT_BAD_DATA;
    // filled carries across packets, so a packet may finish one row and begin the next; pixels
    // after the last row are dropped.
    for (size_t i = 0; i < count && writer.stored_row < t.height; ++i) {
      std::memcpy(&row[filled], d + p + (run ? 0 : i * size), size);
      filled += size;
      if (filled == row_bytes) {
        writer.put(row.data());
        filled = 0;
      }
    }
    // The whole packet is consumed even when the image ended partway through it.
    p += run ? size : size * count;
  }
  return IMAGEKIT_OK;
}

// RLE packets of one row: runs of two or more equal pixels, raw packets in between.
void encode_rle_row(const uint8_t *row, int32_t width, size_t size, std::vector<uint8_t> *out) {
  int32_t x = 0;
  // Compares pixels a and b byte by byte.
  auto same = [&](int32_t a, int32_t b) { return std::memcmp(row + a * size, row + b * size, size) == 0; };
  while (x < width) {
    int32_t run = 1;
    while (x + run < width && run < 128 && same(x, x + run)) ++run;
    // Two or more equal pixels become a run packet holding the pixel once.
    if (run >= 2) {
      out->push_back(uint8_t(0x80 | (run - 1)));
      out->insert(out->end(), row + x * size, row + (x + 1) * size);
      x += run;
      continue;
    }
    // A raw packet grows until a pair of equal pixels starts, which is left for a run; for the row
    // A B C C this gives raw 0x01 A B, then run 0x81 C.
    int32_t raw = 1;
    while (x + raw < width && raw < 128 && !(x + raw + 1 < width && same(x + raw, x + raw + 1))) ++raw;
    out->push_back(uint8_t(raw - 1));
    out->insert(out->end(), row + x * size, row + (x + raw) * size);
    x += raw;
  }
}

}  // namespace

// With the whole file in memory, the bytes held equal the file size.
int info_tga(const uint8_t *data, size_t size, tgainfodata *info) {
  return info_tga_head(data, size, size, info);
}

// imagetype keeps the RLE bit, so 10 is reported for RLE true colour.
int info_tga_head(const uint8_t *head, size_t held, uint64_t size, tgainfodata *info) {
  TgaLayout t;
  int result = parse(head, held, size, &t);
  if (result != IMAGEKIT_OK) return result;
  info->width = t.width;
  info->height = t.height;
  info->bitsperpixel = t.bits;
  info->attributebits = t.descriptor & 15;
  info->imagetype = t.type;
  info->colourmaptype = t.cmaptype;
  info->colourmapentries = t.cmaplength;
  info->colourmapbits = t.cmapbits;
  info->topdown = (t.descriptor & 0x20) != 0;
  return IMAGEKIT_OK;
}

int load_tga(const uint8_t *data, size_t size, ImageTarget *target) {
  TgaLayout t;
  int result = parse(data, size, size, &t);
  if (result != IMAGEKIT_OK) return result;
  // parse accepts zero width or height; loading refuses them.
  if (t.width < 1 || t.height < 1) return IMAGEKIT_BAD_DATA;
  int base = t.type & 7;
  if (base == 2) {
    result = target->begin_colour(t.width, t.height);
  } else if (base == 3) {
    RGBQUAD ramp[256];
    // Grey images index a 256-step ramp with the first byte of each pixel, even for 16-bit grey.
    grey_ramp(ramp, 256);
    result = target->begin_indexed(t.width, t.height, ramp, 256, true);
  } else {
    // All 256 palette entries are passed; those the colour map did not set stay zero.
    result = target->begin_indexed(t.width, t.height, t.palette, 256, false);
  }
  return result != IMAGEKIT_OK ? result : decode(data, size, t, target);
}

int save_tga(const imagedesc *image, int32_t compression, std::vector<uint8_t> *out) {
  if (!valid_image(image) || (compression != 0 && compression != 1)) return IMAGEKIT_BAD_ARGUMENT;
  int bits = image_bits(image);
  int32_t w = area_width(image), h = area_height(image);
  // 8-bit images with a grey ramp are saved as grey (type 3), other 8-bit ones as colour-mapped
  // with 24-bit entries, and 24-bit ones as true colour.
  bool grey = bits == 8 && is_grey_ramp(image);
  int colours = bits == 8 && !grey ? palette_count(image) : 0;
  int type = bits == 24 ? 2 : grey ? 3 : 1;
  out->clear();
  out->push_back(0);                  // no image id
  out->push_back(colours ? 1 : 0);    // colour map type
  // Compression 1 adds 8, which selects the RLE form of the type.
  out->push_back(uint8_t(type + (compression ? 8 : 0)));
  put16(out, 0);
  put16(out, unsigned(colours));
  out->push_back(colours ? 24 : 0);
  put16(out, 0);
  put16(out, 0);
  put16(out, unsigned(w));
  put16(out, unsigned(h));
  out->push_back(uint8_t(bits));
  out->push_back(0);  // bottom-left origin, no attribute bits
  for (int i = 0; i < colours; ++i) {
    const RGBQUAD &p = image->palette[i];
    out->insert(out->end(), {p.rgbBlue, p.rgbGreen, p.rgbRed});
  }
  size_t size = size_t(bits / 8);
  // Rows are written last row first to match the bottom-left origin in the descriptor.
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t *row = area_row(image, y);
    if (compression)
      encode_rle_row(row, w, size, out);
    else
      out->insert(out->end(), row, row + size * size_t(w));
  }
  return IMAGEKIT_OK;
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<tgainfodata> imagekit::kTgaInfo = {info_tga, info_tga_head, false, nullptr};

int tgainfo(const char *name, tgainfodata *info) { return info_by_name(name, info, kTgaInfo); }
int loadtga(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_tga); }
int loadtgawithalpha(const char *name, imagedesc *image, imagedesc *alpha) {
  // This entry point requires an alpha image; loadtga passes none.
  if (!alpha) return IMAGEKIT_BAD_ARGUMENT;
  return load_from_file(name, image, alpha, load_tga);
}
int savetga(const char *name, const imagedesc *image, int32_t compression) {
  std::vector<uint8_t> out;
  int result = save_tga(image, compression, &out);
  // The file is written only when encoding succeeded.
  return result != IMAGEKIT_OK ? result : write_whole_file(name, out);
}
