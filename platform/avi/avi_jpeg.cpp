// Motion JPEG over libjpeg-turbo, its fatal-error exit replaced by a return.  A frame may hold
// two fields, each a JPEG image of about half the frame's height: they are woven line by line,
// the first image giving the top line.  Frames without Huffman tables decode with the standard
// tables, which libjpeg-turbo supplies.
#include "platform/avi/avi_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace zuvo_avi {

namespace {

struct ErrorExit {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void error_exit(j_common_ptr c) { longjmp(reinterpret_cast<ErrorExit *>(c->err)->jump, 1); }
void no_message(j_common_ptr, int) {}

// Decodes one JPEG image into bottom-up BGR rows of width x height; a picture of another size
// fills the overlap from the top-left corner.
bool decode_image(const uint8_t *data, size_t size, uint32_t width, uint32_t height, uint8_t *out,
                  uint32_t stride) {
  jpeg_decompress_struct d;
  ErrorExit err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = error_exit;
  err.mgr.emit_message = no_message;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, (unsigned long)size);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  row.resize(size_t(d.output_width) * 3);
  uint32_t copy = std::min<uint32_t>(d.output_width, width) * 3;
  while (d.output_scanline < d.output_height) {
    uint32_t y = d.output_scanline;
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    if (y < height) memcpy(out + size_t(height - 1 - y) * stride, row.data(), copy);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}


// The field polarity of an AVI1 marker in front of the scan (0 when there is none).
uint32_t polarity(const uint8_t *jpeg, size_t size) {
  size_t pos = 2;
  while (pos + 4 <= size && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (jpeg[pos + 1] == 0xE0 && length >= 7 && pos + 9 <= size && !memcmp(jpeg + pos + 4, "AVI1", 4))
      return jpeg[pos + 8];
    pos += 2 + length;
  }
  return 0;
}

// The height in the first frame header of a JPEG, or 0.
uint32_t image_height(const uint8_t *jpeg, size_t size) {
  size_t pos = 2;
  while (pos + 9 <= size && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    uint8_t m = jpeg[pos + 1];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return uint32_t(jpeg[pos + 5]) << 8 | jpeg[pos + 6];
    pos += 2 + (size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
  }
  return 0;
}

// Where a second image begins behind the first one's end marker, or 0.
size_t second_image(const uint8_t *data, size_t size) {
  for (size_t i = 2; i + 4 <= size; i++)
    if (data[i] == 0xFF && data[i + 1] == 0xD9 && data[i + 2] == 0xFF && data[i + 3] == 0xD8) return i + 2;
  return 0;
}

// The DQT and DHT segments in front of a JPEG's scan.
std::vector<uint8_t> tables_of(const uint8_t *jpeg, size_t size) {
  std::vector<uint8_t> out;
  size_t pos = 2;
  while (pos + 4 <= size && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (pos + 2 + length > size) break;
    if (jpeg[pos + 1] == 0xDB || jpeg[pos + 1] == 0xC4) out.insert(out.end(), jpeg + pos, jpeg + pos + 2 + length);
    pos += 2 + length;
  }
  return out;
}

bool decode_fields(const uint8_t *data, size_t size, size_t split, uint32_t width, uint32_t height,
                   uint32_t field_height, uint8_t *out, uint32_t stride) {
  std::vector<uint8_t> field(size_t(stride) * field_height);
  // The second field may leave out its tables: the first field's hold for it.
  std::vector<uint8_t> second(data + split, data + split + 2);
  std::vector<uint8_t> tables = tables_of(data, split);
  second.insert(second.end(), tables.begin(), tables.end());
  second.insert(second.end(), data + split + 2, data + size);
  const uint8_t *part[2] = {data, second.data()};
  size_t part_size[2] = {split, second.size()};
  // A first field marked as the bottom one (polarity 2 in its AVI1 marker) goes to the odd lines.
  uint32_t first_line = polarity(data, split) == 2 ? 1 : 0;
  for (uint32_t f = 0; f < 2; f++) {
    if (!decode_image(part[f], part_size[f], width, field_height, field.data(), stride)) return false;
    // Field line k (from the top) is frame line 2k + f, or 2k + 1 - f.
    for (uint32_t k = 0; k < field_height; k++) {
      uint32_t line = 2 * k + (f ^ first_line);
      if (line >= height) break;
      memcpy(out + size_t(height - 1 - line) * stride, field.data() + size_t(field_height - 1 - k) * stride,
             stride);
    }
  }
  return true;
}

}  // namespace

bool jpeg_available() { return true; }

bool jpeg_decode_frame(const uint8_t *data, size_t size, uint32_t width, uint32_t height,
                       uint8_t *out, uint32_t stride) {
  uint32_t h = image_height(data, size);
  if (h && h < height && h * 2 >= height) {
    size_t split = second_image(data, size);
    if (split) return decode_fields(data, size, split, width, height, h, out, stride);
  }
  if (h != height) memset(out, 0, size_t(stride) * height);  // rows the picture leaves out stay black
  return decode_image(data, size, width, height, out, stride);
}

bool jpeg_encode_frame(const uint8_t *rows, uint32_t width, uint32_t height, uint32_t stride,
                       int quality, std::vector<uint8_t> *out) {
  jpeg_compress_struct c;
  ErrorExit err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = error_exit;
  err.mgr.emit_message = no_message;
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(buf);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < height) {
    JSAMPROW r = const_cast<JSAMPROW>(rows + size_t(height - 1 - c.next_scanline) * stride);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  out->assign(buf, buf + size);
  free(buf);
  return true;
}

}  // namespace zuvo_avi
