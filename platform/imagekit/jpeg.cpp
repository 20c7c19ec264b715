// JPEG files through the kit's libjpeg-turbo codec (jpeg_codec.cpp).
#include <cstring>

#include "platform/imagekit/formats.h"
#include "platform/imagekit/frame32.h"
#include "platform/imagekit/jpeg_codec.h"

namespace imagekit {
namespace {

struct TargetSink : JpegSink {
  ImageTarget *target;
  // A colour picture goes to a 24-bit image; a grey one becomes indexed with a grey ramp and the
  // grey flag.
  int begin(int32_t width, int32_t height, int channels) override {
    if (channels == 3) return target->begin_colour(width, height);
    RGBQUAD ramp[256];
    grey_ramp(ramp, 256);
    return target->begin_indexed(width, height, ramp, 256, true);
  }
  void row(int32_t y, const uint8_t *pixels) override { target->put_row(y, pixels); }
};

// Rows decoded in place into a 32-bit frame of the picture's size.
struct FrameSink : JpegSink {
  Frame32 *frame;
  int begin(int32_t width, int32_t height, int) override {
    // A picture of another size is refused before any row is written.
    return width == frame->width && height == frame->height ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
  }
  void cannot_fail() override {
    // Called once the decode cannot fail, so a caller's last picture at top is kept until then.
    if (frame->sure_top) frame->top = frame->sure_top;
  }
  // Lets the decoder write a row straight into the frame; row() copies only when the row first
  // went through a conversion buffer.
  uint8_t *row_target(int32_t y) override { return frame->top + y * frame->pitch; }
  void row(int32_t y, const uint8_t *pixels) override {
    std::memcpy(row_target(y), pixels, size_t(frame->width) * 4);
  }
};

// Rows of the active rectangle; 8-bit images that are not grey are spread through the palette.
struct AreaSource : JpegSource {
  const imagedesc *image;
  bool spread_palette;
  std::vector<uint8_t> row_buffer;
  const uint8_t *row(int32_t y) override {
    const uint8_t *in = area_row(image, y);
    if (!spread_palette) return in;
    // Expands each index through the palette into blue, green, red; row_buffer holds 3 bytes per
    // pixel of the active width.
    for (size_t x = 0; x * 3 < row_buffer.size(); ++x) {
      const RGBQUAD &p = image->palette[in[x]];
      row_buffer[3 * x] = p.rgbBlue, row_buffer[3 * x + 1] = p.rgbGreen, row_buffer[3 * x + 2] = p.rgbRed;
    }
    return row_buffer.data();
  }
};

}  // namespace

int info_jpeg(const uint8_t *data, size_t size, jpeginfodata *info) {
  JpegFrame frame;
  int result = jpeg_scan_frame(data, size, &frame);
  // Only the frame header is read; no pixels are decoded.
  if (result != IMAGEKIT_OK) return result;
  info->width = frame.width;
  info->height = frame.height;
  info->components = frame.components;
  info->bitsperpixel = frame.components == 1 ? 8 : 24;
  info->framekind = frame.kind;
  return IMAGEKIT_OK;
}

int load_jpeg(const uint8_t *data, size_t size, ImageTarget *target) {
  JpegFrame frame;
  int result = jpeg_scan_frame(data, size, &frame);
  if (result != IMAGEKIT_OK) return result;
  TargetSink sink;
  sink.target = target;
  // The header scan fixes the channel count: one-component pictures decode as grey, all others as
  // colour.
  return jpeg_decode(data, size, frame.components == 1 ? 1 : 3, kJpegStillScans, &sink);
}

int load_jpeg_frame(const uint8_t *data, size_t size, Frame32 *frame) {
  FrameSink sink;
  sink.frame = frame;
  // Four channels give blue, green, red, 0 directly in the frame's layout.
  return jpeg_decode(data, size, 4, kJpegStillScans, &sink);
}

int save_jpeg(const imagedesc *image, int32_t quality, std::vector<uint8_t> *out) {
  if (!valid_image(image)) return IMAGEKIT_BAD_ARGUMENT;
  AreaSource source;
  source.image = image;
  // An 8-bit image with an exact grey ramp is written as a one-channel JPEG; other 8-bit images
  // are expanded to colour.
  bool grey = image_bits(image) == 8 && is_grey_ramp(image);
  source.spread_palette = image_bits(image) == 8 && !grey;
  if (source.spread_palette) source.row_buffer.resize(size_t(area_width(image)) * 3);
  return jpeg_encode(area_width(image), area_height(image), grey ? 1 : 3, quality, &source, out);
}

}  // namespace imagekit

using namespace imagekit;

const InfoCall<jpeginfodata> imagekit::kJpegInfo = {info_jpeg, nullptr, true, nullptr};

int jpeginfo(const char *name, jpeginfodata *info) { return info_by_name(name, info, kJpegInfo); }
int loadjpg(const char *name, imagedesc *image) { return load_from_file(name, image, nullptr, load_jpeg); }
int savejpg(const char *name, const imagedesc *image, int32_t quality) {
  std::vector<uint8_t> out;
  int result = save_jpeg(image, quality, &out);
  return result != IMAGEKIT_OK ? result : write_whole_file(name, out);
}
