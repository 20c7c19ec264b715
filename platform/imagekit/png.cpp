// PNG files through libpng, read from and written to memory.  libpng reports errors by a
// longjmp to the setjmp of the call that runs it; every object that the jump passes over was
// made before setjmp, so nothing leaks or stays half-made.
#include <png.h>

#include <cstring>

#include "platform/imagekit/formats.h"
#include "platform/imagekit/frame32.h"

namespace imagekit {
namespace {

// Limits the memory libpng may allocate for any single chunk.
constexpr png_alloc_size_t kMaxChunkBytes = 64u * 1024 * 1024;
// Limits the buffer that holds a whole interlaced image, which must be decoded in full before rows
// can be sent out.
constexpr uint64_t kMaxInterlacedBytes = uint64_t(1) << 30;

struct Input {
  const uint8_t *data;
  size_t size, pos;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto *in = static_cast<Input *>(png_get_io_ptr(png));
  // pos never passes size, so this subtraction cannot wrap. A short read raises png_error, which
  // longjmps through jump_error.
  if (in->size - in->pos < count) png_error(png, "truncated");
  std::memcpy(out, in->data + in->pos, count);
  in->pos += count;
}

void write_bytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  // A C++ exception must not unwind through libpng's C frames, so an allocation failure is turned
  // into a libpng error instead.
  try {
    out->insert(out->end(), bytes, bytes + count);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void flush_nothing(png_structp) {}
void quiet_warning(png_structp, png_const_charp) {}
// The error handler must not return to libpng; it jumps back to the setjmp of the running call.
[[noreturn]] void jump_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

png_structp new_reader(Input *in) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_error, quiet_warning);
  if (!png) return nullptr;
  png_set_read_fn(png, in, read_bytes);
  // libpng rejects headers whose width or height exceeds IMAGEKIT_MAX_SIDE.
  png_set_user_limits(png, IMAGEKIT_MAX_SIDE, IMAGEKIT_MAX_SIDE);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  return png;
}

bool is_png(const uint8_t *data, size_t size) {
  return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

// What one decoded row becomes: indices or blue, green, red, with alpha.
struct RowConverter {
  int colour_type, depth;
  int32_t width;
  bool has_key = false;
  png_color_16 key = {};
  // Alpha for each palette index; load_png sets every entry to 255 before applying the tRNS
  // values.
  uint8_t index_alpha[256];

  unsigned sample(const uint8_t *row, size_t i) const {
    // 16-bit samples are big-endian byte pairs, so sample i is at bytes 2i and 2i + 1.
    return depth == 16 ? narrow16((row[2 * i] << 8) | row[2 * i + 1]) : row[i];
  }
  // Unlike sample, the value is not narrowed, so it can be compared with the tRNS key, which holds
  // values at the image's own depth.
  unsigned raw(const uint8_t *row, size_t i) const {
    return depth == 16 ? unsigned((row[2 * i] << 8) | row[2 * i + 1]) : row[i];
  }

  void convert(const uint8_t *row, uint8_t *pixels, uint8_t *alpha) const {
    for (int32_t x = 0; x < width; ++x) {
      size_t i = size_t(x);
      switch (colour_type) {
        case PNG_COLOR_TYPE_PALETTE:
          pixels[i] = row[i];
          alpha[i] = index_alpha[row[i]];
          break;
        case PNG_COLOR_TYPE_GRAY:
          pixels[i] = uint8_t(sample(row, i));
          alpha[i] = has_key && raw(row, i) == key.gray ? 0 : 255;
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          // Grey-alpha rows interleave the two, so pixel i's grey is sample 2i and its alpha is
          // sample 2i + 1.
          pixels[i] = uint8_t(sample(row, 2 * i));
          alpha[i] = uint8_t(sample(row, 2 * i + 1));
          break;
        // RGB and RGBA reach this case; their red, green, blue samples are written out as blue,
        // green, red.
        default: {
          size_t channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
          size_t s = i * channels;
          pixels[3 * i] = uint8_t(sample(row, s + 2));
          pixels[3 * i + 1] = uint8_t(sample(row, s + 1));
          pixels[3 * i + 2] = uint8_t(sample(row, s));
          if (channels == 4)
            alpha[i] = uint8_t(sample(row, s + 3));
          else
            alpha[i] = has_key && raw(row, s) == key.red && raw(row, s + 1) == key.green &&
                               raw(row, s + 2) == key.blue ? 0 : 255;
        }
      }
    }
  }
};

}  // namespace

int info_png(const uint8_t *data, size_t size, pnginfodata *info) {
  if (!is_png(data, size)) return IMAGEKIT_BAD_FORMAT;
  Input in{data, size, 0};
  png_structp png = new_reader(&in);
  if (!png) return IMAGEKIT_BAD_MEMORY;
  png_infop pi = png_create_info_struct(png);
  // A libpng error in png_read_info returns here, where the structs are freed and
  // IMAGEKIT_BAD_DATA is returned.
  if (!pi || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pi, nullptr);
    return IMAGEKIT_BAD_DATA;
  }
  png_read_info(png, pi);
  info->width = int32_t(png_get_image_width(png, pi));
  info->height = int32_t(png_get_image_height(png, pi));
  info->bitdepth = png_get_bit_depth(png, pi);
  info->colourtype = png_get_color_type(png, pi);
  info->bitsperpixel = info->bitdepth * png_get_channels(png, pi);
  info->interlaced = png_get_interlace_type(png, pi) != PNG_INTERLACE_NONE;
  // Alpha is reported for a colour type with an alpha channel or for a tRNS chunk.
  info->hasalpha = (info->colourtype & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pi, PNG_INFO_tRNS);
  png_destroy_read_struct(&png, &pi, nullptr);
  return IMAGEKIT_OK;
}

int load_png(const uint8_t *data, size_t size, ImageTarget *target) {
  if (!is_png(data, size)) return IMAGEKIT_BAD_FORMAT;
  Input in{data, size, 0};
  std::vector<uint8_t> rows, pixels, alpha;
  std::vector<png_bytep> row_pointers;
  RowConverter conv{};
  png_structp png = new_reader(&in);
  if (!png) return IMAGEKIT_BAD_MEMORY;
  png_infop pi = png_create_info_struct(png);
  // Locals changed after setjmp and read after longjmp must be volatile to keep their values.
  volatile int result = IMAGEKIT_OK;  // read after the jump
  volatile bool begun = false;
  if (!pi || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pi, nullptr);
    // Before the target is begun, a failure from begin_* or the size limit is returned as it
    // stands. After that, any libpng failure counts as bad data.
    return begun ? IMAGEKIT_BAD_DATA : result != IMAGEKIT_OK ? result : IMAGEKIT_BAD_DATA;
  }
  png_read_info(png, pi);
  int32_t width = int32_t(png_get_image_width(png, pi));
  int32_t height = int32_t(png_get_image_height(png, pi));
  conv.colour_type = png_get_color_type(png, pi);
  conv.depth = png_get_bit_depth(png, pi);
  conv.width = width;
  std::memset(conv.index_alpha, 255, sizeof(conv.index_alpha));
  // Packing expands 1-, 2- and 4-bit samples to one byte each, so convert can index the row by
  // byte.
  if (conv.depth < 8) png_set_packing(png);
  png_bytep trans = nullptr;
  int trans_count = 0;
  png_color_16p trans_colour = nullptr;
  if (png_get_tRNS(png, pi, &trans, &trans_count, &trans_colour)) {
    if (conv.colour_type == PNG_COLOR_TYPE_PALETTE) {
      // Palette entries beyond trans_count stay opaque.
      for (int i = 0; i < trans_count && i < 256; ++i) conv.index_alpha[i] = trans[i];
    } else if (trans_colour) {
      conv.has_key = true;
      conv.key = *trans_colour;
    }
  }
  // Returns 7 for an Adam7 image and 1 otherwise; libpng's de-interlacing then applies to
  // png_read_image.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, pi);
  // Read after png_read_update_info, so it reflects packing.
  size_t row_bytes = png_get_rowbytes(png, pi);

  bool colour = conv.colour_type & PNG_COLOR_MASK_COLOR && conv.colour_type != PNG_COLOR_TYPE_PALETTE;
  if (colour) {
    result = target->begin_colour(width, height);
  } else if (conv.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    RGBQUAD quads[256] = {};
    if (png_get_PLTE(png, pi, &palette, &count))
      for (int i = 0; i < count && i < 256; ++i)
        quads[i] = RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0};
    // All 256 entries are passed; indices that the PLTE chunk does not cover are black.
    result = target->begin_indexed(width, height, quads, 256, false);
  } else {
    RGBQUAD ramp[256];
    // Grey depths below 8 keep their native levels; for example depth 2 gives a 4-entry ramp.
    // Depths 8 and 16 give 256 levels.
    int levels = conv.depth < 8 ? 1 << conv.depth : 256;
    grey_ramp(ramp, levels);
    result = target->begin_indexed(width, height, ramp, levels, true);
  }
  // The jump is the single exit path: it frees the libpng structs and returns result.
  if (result != IMAGEKIT_OK) png_longjmp(png, 1);
  begun = true;
  pixels.resize(size_t(width) * 3);
  alpha.resize(size_t(width));
  // A non-interlaced image is streamed one row at a time. An interlaced one needs the whole image
  // buffered, because each pass fills only part of the rows.
  if (passes == 1) {
    rows.resize(row_bytes);
    for (int32_t y = 0; y < height; ++y) {
      png_read_row(png, rows.data(), nullptr);
      conv.convert(rows.data(), pixels.data(), alpha.data());
      target->put_row(y, pixels.data(), alpha.data());
    }
  } else {
    // For example, 12000 row bytes × 100000 rows is about 1.2e9, above 2^30, so this returns
    // IMAGEKIT_BAD_SIZE.
    if (uint64_t(row_bytes) * uint64_t(height) > kMaxInterlacedBytes) {
      result = IMAGEKIT_BAD_SIZE;
      begun = false;
      png_longjmp(png, 1);
    }
    rows.resize(row_bytes * size_t(height));
    row_pointers.resize(size_t(height));
    for (int32_t y = 0; y < height; ++y) row_pointers[size_t(y)] = &rows[row_bytes * size_t(y)];
    png_read_image(png, row_pointers.data());
    for (int32_t y = 0; y < height; ++y) {
      conv.convert(row_pointers[size_t(y)], pixels.data(), alpha.data());
      target->put_row(y, pixels.data(), alpha.data());
    }
  }
  png_destroy_read_struct(&png, &pi, nullptr);
  return IMAGEKIT_OK;
}

// Only 8-bit RGB or RGBA images of exactly the frame's size are decoded, straight into the frame's
// rows.
int load_png_frame(const uint8_t *data, size_t size, Frame32 *frame) {
  if (!is_png(data, size)) return IMAGEKIT_BAD_FORMAT;
  Input in{data, size, 0};
  std::vector<png_bytep> rows;
  png_structp png = new_reader(&in);
  if (!png) return IMAGEKIT_BAD_MEMORY;
  png_infop pi = png_create_info_struct(png);
  // Any libpng error returns IMAGEKIT_BAD_DATA; the type and size check below replaces it with
  // IMAGEKIT_BAD_FORMAT.
  volatile int result = IMAGEKIT_BAD_DATA;  // read after the jump
  if (!pi || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pi, nullptr);
    return result;
  }
  png_read_info(png, pi);
  const int type = png_get_color_type(png, pi);
  if ((type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) || png_get_bit_depth(png, pi) != 8 ||
      int32_t(png_get_image_width(png, pi)) != frame->width ||
      int32_t(png_get_image_height(png, pi)) != frame->height) {
    result = IMAGEKIT_BAD_FORMAT;
    png_longjmp(png, 1);
  }
  // Together these transforms turn every pixel into blue, green, red and a 0 filler byte, dropping
  // any alpha, so both colour types give 4 bytes per pixel.
  png_set_bgr(png);
  if (type == PNG_COLOR_TYPE_RGB_ALPHA) png_set_strip_alpha(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, pi);
  rows.resize(size_t(frame->height));
  // Row y is written at frame->top + y × pitch.
  for (int32_t y = 0; y < frame->height; ++y) rows[size_t(y)] = frame->top + y * frame->pitch;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &pi, nullptr);
  return IMAGEKIT_OK;
}

int save_png(const imagedesc *image, int32_t mode, std::vector<uint8_t> *out) {
  // Only mode 0 is accepted.
  if (!valid_image(image) || mode != 0) return IMAGEKIT_BAD_ARGUMENT;
  int bits = image_bits(image);
  int32_t w = area_width(image), h = area_height(image);
  // An 8-bit image whose palette is a grey ramp is written as grey levels instead of palette
  // indices.
  bool grey = bits == 8 && is_grey_ramp(image);
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_error, quiet_warning);
  if (!png) return IMAGEKIT_BAD_MEMORY;
  png_infop pi = png_create_info_struct(png);
  if (!pi || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &pi);
    // Every libpng error here, including an allocation failure in write_bytes, is reported as
    // IMAGEKIT_BAD_MEMORY.
    return IMAGEKIT_BAD_MEMORY;
  }
  png_set_write_fn(png, out, write_bytes, flush_nothing);
  png_set_compression_level(png, 6);
  png_set_compression_window_bits(png, 15);
  int type = bits == 24 ? PNG_COLOR_TYPE_RGB : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(png, pi, png_uint_32(w), png_uint_32(h), 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[256];
    int count = palette_count(image);
    for (int i = 0; i < count; ++i)
      palette[i] = png_color{image->palette[i].rgbRed, image->palette[i].rgbGreen, image->palette[i].rgbBlue};
    png_set_PLTE(png, pi, palette, count);
  }
  png_write_info(png, pi);
  // Rows of 24-bit images are blue, green, red, and png_set_bgr makes libpng swap them to red,
  // green, blue as it writes. 8-bit rows go out unchanged as indices or grey levels.
  if (bits == 24) png_set_bgr(png);
  for (int32_t y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(area_row(image, y)));
  png_write_end(png, pi);
  png_destroy_write_struct(&png, &pi);
  return IMAGEKIT_OK;
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<pnginfodata> imagekit::kPngInfo = {info_png, nullptr, true, nullptr};

int pnginfo(const char *name, pnginfodata *info) { return info_by_name(name, info, kPngInfo); }
int loadpng(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_png); }
int loadpngwithalpha(const char *name, imagedesc *image, imagedesc *alpha) {
  // An alpha image is required here, whereas loadpng passes none.
  if (!alpha) return IMAGEKIT_BAD_ARGUMENT;
  return load_from_file(name, image, alpha, load_png);
}
int savepng(const char *name, const imagedesc *image, int32_t mode) {
  std::vector<uint8_t> out;
  int result = save_png(image, mode, &out);
  return result != IMAGEKIT_OK ? result : write_whole_file(name, out);
}
