// Small file helpers for tests: whole files read and written, and whether a path exists.
#ifndef ZUVO_TESTS_SUPPORT_TEST_FILES_H
#define ZUVO_TESTS_SUPPORT_TEST_FILES_H

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadAll(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

#endif
