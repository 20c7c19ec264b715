/*
 * Builds RAWB test files, in memory or on disk through WriteRawb. The magic comes first, then four
 * little-endian words. Each frame adds tag 0 and its palette when it has one, then tag 1 and its
 * pixels, or tag 2 alone when the frame has no pixels.
 */
#include "tests/support/rawb_writer.h"

#include <fstream>

namespace {
// Appends v least significant byte first, so 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> RawbFile(uint32_t count, uint32_t width, uint32_t height, int32_t rate,
                              const std::vector<RawbFrame> &frames) {
  std::vector<uint8_t> out = {'R', 'A', 'W', 'B'};
  put32(out, count);
  put32(out, width);
  put32(out, height);
  // The rate goes out as its two's-complement bits, so -1 writes FF FF FF FF.
  put32(out, uint32_t(rate));
  for (const RawbFrame &f : frames) {
    if (!f.palette.empty()) {
      put32(out, 0);
      out.insert(out.end(), f.palette.begin(), f.palette.end());
    }
    put32(out, f.pixels.empty() ? 2 : 1);
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  }
  return out;
}

bool WriteRawb(const std::string &path, uint32_t count, uint32_t width, uint32_t height, int32_t rate,
               const std::vector<RawbFrame> &frames) {
  std::vector<uint8_t> bytes = RawbFile(count, width, height, rate, frames);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}
