// Helpers of the FLIC tests: a walk over a FLIC file's frames and chunks, and reading every
// frame of a file with our reader.
#ifndef ZUVO_TESTS_MEDIA_FLIC_TEST_UTIL_H
#define ZUVO_TESTS_MEDIA_FLIC_TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "media/readers/flic.h"
#include "tests/avi/avi_test_util.h"

namespace flic_test {

using avi_test::slurp;
using avi_test::TempDir;

inline uint32_t le16(const std::vector<uint8_t> &b, size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); }
inline uint32_t le32(const std::vector<uint8_t> &b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

struct WalkedFrame {
  uint64_t offset;
  uint32_t size;
  std::vector<uint32_t> types;  // chunk types in order
  std::vector<uint32_t> sizes;  // chunk sizes, headers included
};

// The frames of a file as its frame sizes lay them out, up to the file's end.
inline std::vector<WalkedFrame> walk(const std::vector<uint8_t> &file) {
  std::vector<WalkedFrame> out;
  size_t pos = 128;
  while (pos + 16 <= file.size()) {
    WalkedFrame f{pos, le32(file, pos), {}, {}};
    if (le16(file, pos + 4) != 0xF1FA || f.size < 16 || pos + f.size > file.size()) break;
    size_t c = pos + 16;
    for (uint32_t k = 0; k < le16(file, pos + 6) && c + 6 <= pos + f.size; k++) {
      f.types.push_back(le16(file, c + 4));
      f.sizes.push_back(le32(file, c));
      c += le32(file, c);
    }
    out.push_back(f);
    pos += f.size;
  }
  return out;
}

// Packs width x height rows into a buffer of the reader's padded size, zero beside and below.
inline std::vector<uint8_t> padded(const uint8_t *rows, uint32_t width, uint32_t height) {
  uint32_t pw = (width + 3) & ~3u, ph = (height + 3) & ~3u;
  std::vector<uint8_t> out(size_t(pw) * ph, 0);
  for (uint32_t y = 0; y < height; y++)
    std::copy(rows + size_t(y) * width, rows + size_t(y + 1) * width, out.begin() + long(size_t(y) * pw));
  return out;
}

inline std::string tool() { return "/usr/bin/python3 " + avi_test::source_dir() + "/tests/media/flic_tool.py "; }

}  // namespace flic_test

#endif
