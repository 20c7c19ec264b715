// Decoding of one video frame into 8-, 24- or 32-bit bottom-up rows: uncompressed bitmaps of
// 1 to 32 bits with bit fields, RLE8 and RLE4 frames, and Motion JPEG frames.
#ifndef ZUVO_PLATFORM_AVI_DIB_H
#define ZUVO_PLATFORM_AVI_DIB_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuvo_avi {

enum class FrameKind { raw, rle8, rle4, jpeg };

struct FrameFormat {
  FrameKind kind;
  uint32_t width, height;
  bool top_down;        // rows stored from the top (uncompressed frames only)
  uint32_t bits;        // bits per pixel of the stored frame
  uint64_t src_stride;  // bytes per stored row of an uncompressed frame
  uint32_t out_bits;    // 8, 24 or 32
  uint32_t out_stride;  // bytes per output row, a multiple of 4
  uint32_t masks[3];    // red, green, blue for 16- and 32-bit pixels
  bool fields;          // pixels need the bit-field conversion
};

// Fills f from a bitmap header (size bytes); false when no decoder here takes it.
bool describe_frame(const uint8_t *format, uint32_t size, FrameFormat *f);

// Per-pixel conversion of 16-bit and bit-field pixels into blue, green, red.
struct FieldTables {
  uint32_t shift[3];
  uint8_t scale[3][256];
};
void build_field_tables(const FrameFormat &f, FieldTables *t);

// An uncompressed frame into out; false when data holds less than the whole frame.
bool convert_raw(const FrameFormat &f, const FieldTables &t, const uint8_t *data, size_t size,
                 uint8_t *out);
// An RLE frame drawn over out (8-bit); false when the data ends inside a run.
bool decode_rle(const FrameFormat &f, const uint8_t *data, size_t size, uint8_t *out);
// Where a Motion JPEG frame goes: rows of 24-bit (blue, green, red) or 32-bit (blue, green,
// red, 0) pixels, the bottom row at bottom, stride bytes from one row to the one above; and
// sure_bottom (or null), the bottom row of a second place of that layout for a picture whose
// decode can no longer fail before it writes a row (jpegmemorydecodesure).
struct MjpegOut {
  uint8_t *bottom;
  int32_t bits;
  int32_t stride;
  uint8_t *sure_bottom;
};
// A Motion JPEG frame into out: one picture, or two fields of about half the height woven
// line by line (never at sure_bottom).  0 for damaged data, 1 when decoded at bottom, 2 at
// sure_bottom.
int decode_mjpeg(const FrameFormat &f, const uint8_t *data, size_t size, const MjpegOut &out);

}  // namespace zuvo_avi

#endif
