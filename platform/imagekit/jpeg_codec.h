// The kit's JPEG codec over libjpeg-turbo: its fatal-error exit returns to the caller as an
// IMAGEKIT_* error and its messages are kept quiet.  Shared by the file calls (jpeg.cpp) and
// the in-memory calls (jpeg_memory.cpp).
#ifndef ZUVO_PLATFORM_IMAGEKIT_JPEG_CODEC_H
#define ZUVO_PLATFORM_IMAGEKIT_JPEG_CODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagekit {

// What the frame header (SOFn) of a JPEG says.
struct JpegFrame {
  int32_t width = 0, height = 0;
  int32_t components = 0;
  int32_t precision = 0;
  int32_t kind = -1;  // 0 baseline, 1 extended sequential, 2 progressive, -1 a kind not read
};

// Finds the frame header by walking the marker segments; no decoding.
int jpeg_scan_frame(const uint8_t *data, size_t size, JpegFrame *frame);

// Receives the decoded picture: begin once (a nonzero result stops the decode with that
// error), then every row from the top that it keeps, each `width` pixels of `channels` bytes (1
// grey, 3 blue, green, red, or 4 blue, green, red, 0).  A row for which row_target gives memory
// is decoded straight into it (room for the whole row); the others are handed to row.
struct JpegSink {
  virtual int begin(int32_t width, int32_t height, int channels) = 0;
  // Rows from the top that the sink keeps: the decoding stops after them.
  virtual int32_t rows_kept() { return INT32_MAX; }
  virtual uint8_t *row_target(int32_t) { return nullptr; }
  // Told before begin when the decode can no longer fail (see jpeg_decode).
  virtual void cannot_fail() {}
  virtual void row(int32_t y, const uint8_t *pixels) = 0;
  virtual ~JpegSink() = default;
};

// The most scans a progressive picture may have before it is taken as damaged: stills, and
// movie frames, which are decoded by the dozen and should cost little when damaged (100 is as
// many as libjpeg's own encoder takes in a scan script; its standard progression has 10).
constexpr int kJpegStillScans = 1000;
constexpr int kJpegFrameScans = 100;

// Decodes a JPEG to grey (channels 1), blue, green, red (channels 3) or blue, green, red, 0
// (channels 4, libjpeg-turbo's BGRX pixels with the fourth byte cleared).  CMYK pictures are
// turned into colour; frames without Huffman tables get the standard tables.  A picture of
// more than max_scans scans gives IMAGEKIT_BAD_DATA.  The sink hears that the decode cannot
// fail when a picture of several scans was read whole before its rows, or when the rest of a
// single scan ends in the end marker, at which libjpeg stops reading.
int jpeg_decode(const uint8_t *data, size_t size, int channels, int max_scans, JpegSink *sink);

// Hands the encoder row y (from the top): width x channels bytes.
struct JpegSource {
  virtual const uint8_t *row(int32_t y) = 0;
  virtual ~JpegSource() = default;
};

// Encodes width x height pixels of 1 (grey) or 3 (blue, green, red) channels as a baseline
// JFIF JPEG at a quality from 1 to 100.
int jpeg_encode(int32_t width, int32_t height, int channels, int quality, JpegSource *source,
                std::vector<uint8_t> *out);

}  // namespace imagekit

#endif
