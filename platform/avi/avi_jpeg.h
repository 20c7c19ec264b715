// Motion JPEG frames: decoding into bottom-up 24-bit rows, encoding from them.
#ifndef ZUVO_PLATFORM_AVI_JPEG_H
#define ZUVO_PLATFORM_AVI_JPEG_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuvo_avi {

// False when this build has no JPEG codec; Motion JPEG streams then do not open a frame getter.
bool jpeg_available();

// Decodes a frame of width x height (one image, or two fields of half the height that are
// woven together) into rows of stride bytes, the bottom row first.  False for damaged data.
bool jpeg_decode_frame(const uint8_t *data, size_t size, uint32_t width, uint32_t height,
                       uint8_t *out, uint32_t stride);

// Encodes bottom-up 24-bit rows at quality 1 to 100; false when the codec fails.
bool jpeg_encode_frame(const uint8_t *rows, uint32_t width, uint32_t height, uint32_t stride,
                       int quality, std::vector<uint8_t> *out);

}  // namespace zuvo_avi

#endif
