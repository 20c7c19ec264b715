#include "platform/avi/avi_jpeg.h"

namespace zuvo_avi {

bool jpeg_available() { return false; }

bool jpeg_decode_frame(const uint8_t *, size_t, uint32_t, uint32_t, uint8_t *, uint32_t) { return false; }

bool jpeg_encode_frame(const uint8_t *, uint32_t, uint32_t, uint32_t, int, std::vector<uint8_t> *) {
  return false;
}

}  // namespace zuvo_avi
