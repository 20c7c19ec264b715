// Reads a binary PPM (P6, maxval 255) for the generic input tests: width, height and RGB bytes.
#ifndef ZUVO_TESTS_MEDIA_PPM_UTIL_H
#define ZUVO_TESTS_MEDIA_PPM_UTIL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gfiletest {

// Empty when the file is missing or not such a PPM.
inline std::vector<uint8_t> ReadPpm(const std::string &path, uint32_t *w, uint32_t *h) {
  FILE *f = fopen(path.c_str(), "rb");
  std::vector<uint8_t> out;
  if (!f) return out;
  unsigned max = 0;
  if (fscanf(f, "P6 %u %u %u", w, h, &max) == 3 && max == 255) {
    fgetc(f);
    out.resize(size_t(*w) * *h * 3);
    if (fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
  }
  fclose(f);
  return out;
}

}  // namespace gfiletest

#endif
