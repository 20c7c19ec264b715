// Helpers of the AVI tests: a temporary folder per test program, files, scripts.
#ifndef ZUVO_TESTS_AVI_TEST_UTIL_H
#define ZUVO_TESTS_AVI_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace avi_test {

// A folder made with mkdtemp and removed with everything in it at the end.
struct TempDir : zuvotest::TempDir {
  TempDir() : zuvotest::TempDir("avi") {}
};

inline std::vector<uint8_t> slurp(const std::string &path) { return zuvotest::ReadFile(path); }

inline uint64_t slurp_size(const std::string &path) {
  std::error_code ec;
  return std::filesystem::file_size(path, ec);
}

inline void spit(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

inline std::string source_dir() {
  const char *d = getenv("ZUVO_SOURCE_DIR");
  return d ? d : ".";
}

// Runs a shell command line; true when it exits with 0.
inline bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

inline std::string python() { return "/usr/bin/python3 " + source_dir() + "/tests/avi/"; }

}  // namespace avi_test

#endif
