// libjpeg-turbo behind the kit's error results.  libjpeg reports a fatal error by calling
// error_exit, which must not return; ours jumps back to the call that started the work, which
// destroys the codec and returns an error.  Between setjmp and the jump only libjpeg's C frames
// and our plain loops run, and every object that outlives the jump was made before setjmp.
#include "platform/imagekit/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "decoder/zuvo_cpu.h"
#include "platform/imagekit/imagekit.h"
#include "platform/imagekit/pixel_dsp.h"

namespace imagekit {
namespace {

// Cap on libjpeg's working memory, so a picture demanding more fails as out of memory.
constexpr long kMaxCodecMemory = 512L * 1024 * 1024;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool truncated;
};

// Must not return to libjpeg; jumps to the setjmp in jpeg_decode or jpeg_encode, which destroy the
// codec and map msg_code to a result.
[[noreturn]] void error_exit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings are not printed; only a picture that ends early is remembered.
void emit_message(j_common_ptr cinfo, int level) {
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  // Negative levels are warnings; JWRN_JPEG_EOF is libjpeg's warning for data that ends early,
  // after which it finishes the picture from padding, so the decode returns IMAGEKIT_BAD_DATA
  // after all rows are delivered.
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void output_message(j_common_ptr) {}

jpeg_error_mgr *install(ErrorManager *err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = error_exit;
  err->pub.emit_message = emit_message;
  err->pub.output_message = output_message;
  err->truncated = false;
  return &err->pub;
}

// Maps libjpeg's last message code to a kit error; anything not listed counts as damaged data.
int error_result(const ErrorManager &err) {
  switch (err.pub.msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_VIRTUAL_BUG:
      return IMAGEKIT_BAD_MEMORY;
    case JERR_NO_SOI:
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_NOTIMPL:
    case JERR_NO_IMAGE:
      return IMAGEKIT_BAD_FORMAT;
    default:
      return IMAGEKIT_BAD_DATA;
  }
}

// The progress monitor, with the most scans the picture may have.
struct ScanLimit {
  jpeg_progress_mgr pub;
  int max_scans;
};

// Called by libjpeg as it reads; once the scan count passes max_scans it raises an error through
// error_exit, which jumps out with IMAGEKIT_BAD_DATA.
void limit_scans(j_common_ptr cinfo) {
  const auto *limit = reinterpret_cast<const ScanLimit *>(cinfo->progress);
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > limit->max_scans) {
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    cinfo->err->error_exit(cinfo);
  }
}

// The standard Huffman tables, used by frames that carry none (as Motion JPEG frames do).
const uint8_t kDcLuminanceBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChrominanceBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLuminanceBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChrominanceBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

void fill_missing_table(j_decompress_ptr d, JHUFF_TBL **slot, const uint8_t *bits,
                        const uint8_t *values, size_t count) {
  // Only empty slots are filled, so tables the file defines are kept.
  if (*slot) return;
  *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(d));
  std::memcpy((*slot)->bits, bits, 17);
  std::memset((*slot)->huffval, 0, sizeof((*slot)->huffval));
  std::memcpy((*slot)->huffval, values, count);
  (*slot)->sent_table = FALSE;
}

void fill_missing_tables(j_decompress_ptr d) {
  // Arithmetic-coded pictures use no Huffman tables.
  if (d->arith_code) return;
  fill_missing_table(d, &d->dc_huff_tbl_ptrs[0], kDcLuminanceBits, kDcValues, 12);
  fill_missing_table(d, &d->dc_huff_tbl_ptrs[1], kDcChrominanceBits, kDcValues, 12);
  fill_missing_table(d, &d->ac_huff_tbl_ptrs[0], kAcLuminanceBits, kAcLuminanceValues, 162);
  fill_missing_table(d, &d->ac_huff_tbl_ptrs[1], kAcChrominanceBits, kAcChrominanceValues, 162);
}

// CMYK to blue, green, red.  Adobe's files store the four inks inverted.
void cmyk_row(const uint8_t *in, uint8_t *out, JDIMENSION width, bool inverted, int channels) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    // Plain values are flipped so both kinds are worked on in the inverted form.
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Each colour is the inverted ink times the inverted black, rounded: c = 255, k = 128 gives
    // (32640 + 127) / 255 = 128.
    unsigned r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
    if (channels == 1) {
      *out++ = static_cast<uint8_t>((r * 19595 + g * 38470 + b * 7471 + 32768) >> 16);
    } else {
      *out++ = static_cast<uint8_t>(b);
      *out++ = static_cast<uint8_t>(g);
      *out++ = static_cast<uint8_t>(r);
      // Four channels get the kit's zero fourth byte.
      if (channels == 4) *out++ = 0;
    }
  }
}

// Used when a grey picture is asked for as three channels.
void spread_grey_row(const uint8_t *in, uint8_t *out, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
}

// The row that libjpeg-turbo writes BGRX pixels into, for the kit's blue, green, red, 0: one
// off the 16-byte boundaries, since it writes rows that start on them with non-temporal stores,
// which leave them out of the cache (reading a 640 x 480 frame back to clear the fourth bytes
// then took 0.65 ms, a third of its decode).
JSAMPROW bgrx_row(j_decompress_ptr d) {
  // Up to 15 bytes of rounding plus the 4-byte offset fit in the 20 extra; the pool is freed with
  // the decompressor.
  auto *block = static_cast<uint8_t *>((*d->mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, size_t(d->output_width) * 4 + 20));
  // Rounds up to 16 and adds 4: a block at 0x1003 gives a row at 0x1014.
  return reinterpret_cast<JSAMPROW>(((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15)) + 4);
}

// Tests whether the input left after the header ends with the end-of-image marker FF D9, so a
// one-scan picture has all of its data.
bool ends_in_end_marker(const jpeg_source_mgr *src) {
  const size_t n = src->bytes_in_buffer;
  return n >= 2 && src->next_input_byte[n - 2] == 0xFF && src->next_input_byte[n - 1] == 0xD9;
}

bool is_frame_marker(int m) {
  // SOF0 to SOF15, excluding C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning).
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

int frame_kind(int marker, int precision) {
  // Only 8-bit samples are read; lossless and hierarchical frames also give -1.
  if (precision != 8) return -1;
  switch (marker) {
    case 0xC0: return 0;
    case 0xC1: case 0xC9: return 1;
    case 0xC2: case 0xCA: return 2;
    default: return -1;
  }
}

// Destination manager that grows a vector.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t> *out;
};

// Grows the vector, or ends the encoding as out of memory (no exception crosses libjpeg).
void grow(j_compress_ptr c, std::vector<uint8_t> *out, size_t size) {
  try {
    out->resize(size);
  } catch (...) {
    c->err->msg_code = JERR_OUT_OF_MEMORY;
    c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
  }
}

void init_destination(j_compress_ptr c) {
  auto *dest = reinterpret_cast<VectorDestination *>(c->dest);
  // Starts with a 64 KiB buffer.
  grow(c, dest->out, 65536);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}

boolean empty_output_buffer(j_compress_ptr c) {
  auto *dest = reinterpret_cast<VectorDestination *>(c->dest);
  // libjpeg calls this only when the whole buffer is full, so used is the vector's size; it then
  // doubles, 65536 to 131072.
  size_t used = dest->out->size();
  grow(c, dest->out, used * 2);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr c) {
  auto *dest = reinterpret_cast<VectorDestination *>(c->dest);
  // Trims the unused tail, leaving exactly the encoded bytes.
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

}  // namespace

int jpeg_scan_frame(const uint8_t *data, size_t size, JpegFrame *frame) {
  // A JPEG starts with SOI, FF D8.
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return IMAGEKIT_BAD_FORMAT;
  size_t pos = 2;
  for (;;) {
    while (pos < size && data[pos] != 0xFF) ++pos;  // bytes between segments are passed over
    while (pos < size && data[pos] == 0xFF) ++pos;
    if (pos >= size) return IMAGEKIT_BAD_DATA;
    int marker = data[pos++];
    // TEM, RST0 to RST7 and SOI carry no length field.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return IMAGEKIT_BAD_DATA;       // no frame header
    if (size - pos < 2) return IMAGEKIT_BAD_DATA;
    // The length counts its own two bytes.
    size_t length = (size_t(data[pos]) << 8) | data[pos + 1];
    // A segment running past the data's end is refused.
    if (length < 2 || length > size - pos) return IMAGEKIT_BAD_DATA;
    if (is_frame_marker(marker)) {
      // The frame header needs precision, height, width and component count after the length: 8
      // bytes.
      if (length < 8) return IMAGEKIT_BAD_DATA;
      const uint8_t *p = data + pos + 2;
      frame->precision = p[0];
      frame->height = (p[1] << 8) | p[2];
      frame->width = (p[3] << 8) | p[4];
      frame->components = p[5];
      frame->kind = frame_kind(marker, frame->precision);
      return IMAGEKIT_OK;
    }
    pos += length;
  }
}

int jpeg_decode(const uint8_t *data, size_t size, int channels, int max_scans, JpegSink *sink) {
  if (!data || size < 4 || (channels != 1 && channels != 3 && channels != 4)) return IMAGEKIT_BAD_ARGUMENT;
  // Made before setjmp, so they stay valid when error_exit jumps back.
  jpeg_decompress_struct d;
  ErrorManager err;
  ScanLimit progress;
  d.err = install(&err);
  // Returns nonzero when error_exit jumps; the codec is destroyed there and the message code
  // turned into the result.
  if (setjmp(err.jump)) {
    int result = error_result(err);
    jpeg_destroy_decompress(&d);
    return result;
  }
  jpeg_create_decompress(&d);
  d.mem->max_memory_to_use = kMaxCodecMemory;
  progress.pub.progress_monitor = limit_scans;
  progress.max_scans = max_scans;
  d.progress = &progress.pub;
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  // With TRUE, a stream without an image raises an error; any other return than HEADER_OK is
  // refused here.
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d);
    return IMAGEKIT_BAD_DATA;
  }
  // Must run after the header is read and before decompression starts, so the slots the header
  // left empty hold tables before any scan uses them.
  fill_missing_tables(&d);
  // CMYK and YCCK pictures are decoded as CMYK and converted by cmyk_row.
  bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  if (cmyk)
    d.out_color_space = JCS_CMYK;
  else if (channels == 4)
    d.out_color_space = JCS_EXT_BGRX;  // grey pictures too: libjpeg-turbo spreads them
  else if (channels == 1 || d.num_components == 1)
    d.out_color_space = JCS_GRAYSCALE;
  else
    d.out_color_space = JCS_EXT_BGR;
  // Checked after the header and before start_decompress, so oversized pictures are refused before
  // their buffers are allocated.
  if (d.image_width > IMAGEKIT_MAX_SIDE || d.image_height > IMAGEKIT_MAX_SIDE) {
    jpeg_destroy_decompress(&d);
    return IMAGEKIT_BAD_SIZE;
  }
  jpeg_start_decompress(&d);
  // A multi-scan picture is read whole by start_decompress; a one-scan picture is sure when its
  // data ends in the end marker. Only then may the sink switch to its sure rows.
  if (!err.truncated && (jpeg_input_complete(&d) || ends_in_end_marker(d.src))) sink->cannot_fail();
  int result = sink->begin(static_cast<int32_t>(d.output_width),
                           static_cast<int32_t>(d.output_height), channels);
  if (result != IMAGEKIT_OK) {
    jpeg_destroy_decompress(&d);
    return result;
  }
  // in holds libjpeg's output row; out holds the row converted to the asked channels.
  JSAMPARRAY in = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                         d.output_width * d.output_components, 1);
  JSAMPARRAY out = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                          d.output_width * channels, 1);
  // Conversion is needed for CMYK and for grey asked as three channels.
  bool converted = cmyk || d.output_components != channels;
  // Four channels without conversion are decoded as BGRX into the offset staging row, then turned
  // into blue, green, red, 0.
  JSAMPROW bgrx = channels == 4 && !converted ? bgrx_row(&d) : nullptr;
  const ImagekitPixelDsp *dsp = ImagekitPixelDspGet(ZuvoCpuFlags());
  // Stops early once the sink's rows_kept() is reached.
  while (d.output_scanline < d.output_height && int32_t(d.output_scanline) < sink->rows_kept()) {
    int32_t y = static_cast<int32_t>(d.output_scanline);
    JSAMPROW target = converted ? nullptr : sink->row_target(y);
    if (bgrx) {
      jpeg_read_scanlines(&d, &bgrx, 1);
      dsp->bgr0_from_bgrx(target ? target : out[0], bgrx, d.output_width);
      // With no row target the converted row goes through out to the sink.
      if (!target) sink->row(y, out[0]);
    } else if (target) {
      // Rows that need no conversion are decoded straight into the sink's memory.
      jpeg_read_scanlines(&d, &target, 1);
    } else {
      jpeg_read_scanlines(&d, in, 1);
      if (cmyk)
        cmyk_row(in[0], out[0], d.output_width, d.saw_Adobe_marker, channels);
      else if (converted)
        spread_grey_row(in[0], out[0], d.output_width);
      sink->row(y, converted ? out[0] : in[0]);
    }
  }
  // Read before destroying the codec; a truncated picture still has every row delivered but
  // returns IMAGEKIT_BAD_DATA.
  bool truncated = err.truncated;
  jpeg_destroy_decompress(&d);
  return truncated ? IMAGEKIT_BAD_DATA : IMAGEKIT_OK;
}

int jpeg_encode(int32_t width, int32_t height, int channels, int quality, JpegSource *source,
                std::vector<uint8_t> *out) {
  if (width < 1 || height < 1 || width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE ||
      (channels != 1 && channels != 3))
    return IMAGEKIT_BAD_ARGUMENT;
  jpeg_compress_struct c;
  ErrorManager err;
  VectorDestination dest;
  c.err = install(&err);
  if (setjmp(err.jump)) {
    int result = error_result(err);
    jpeg_destroy_compress(&c);
    return result;
  }
  jpeg_create_compress(&c);
  dest.out = out;
  dest.pub.init_destination = init_destination;
  dest.pub.empty_output_buffer = empty_output_buffer;
  dest.pub.term_destination = term_destination;
  c.dest = &dest.pub;
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = channels;
  // Rows are taken in blue, green, red order, the kit's layout.
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  // Quality is clamped: 0 becomes 1, 150 becomes 100.
  jpeg_set_quality(&c, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // libjpeg takes non-const rows but only reads input rows.
    JSAMPROW row = const_cast<JSAMPROW>(source->row(static_cast<int32_t>(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Finishing calls term_destination, which trims the vector to the encoded size.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return IMAGEKIT_OK;
}

}  // namespace imagekit
