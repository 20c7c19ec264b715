/* Writes RAWB raw frame files for tests: "RAWB", frame count, width, height and rate value
 * (little-endian u32), then per frame its tags: 0 and a 768-byte palette, 1 and the frame's
 * width x height bytes, or another tag for a frame that repeats the one before.  Never
 * shipped. */
#ifndef ZUVO_TESTS_SUPPORT_RAWB_WRITER_H
#define ZUVO_TESTS_SUPPORT_RAWB_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct RawbFrame {
  std::vector<uint8_t> palette; /* 768 bytes of red, green, blue, or empty for none */
  std::vector<uint8_t> pixels;  /* width x height bytes, or empty to repeat the frame before */
};

/* The file; count is written as given (it need not match the frames). */
std::vector<uint8_t> RawbFile(uint32_t count, uint32_t width, uint32_t height, int32_t rate,
                              const std::vector<RawbFrame> &frames = {});
bool WriteRawb(const std::string &path, uint32_t count, uint32_t width, uint32_t height, int32_t rate,
               const std::vector<RawbFrame> &frames = {});

#endif
