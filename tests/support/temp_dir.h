// A folder of its own for a test (made with mkdtemp), removed with everything in it at the end,
// and small file helpers.
#ifndef ZUVO_TESTS_SUPPORT_TEMP_DIR_H
#define ZUVO_TESTS_SUPPORT_TEMP_DIR_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zuvotest {

class TempDir {
 public:
  // mkdtemp replaces the six X's in a writable, NUL-terminated copy of the pattern. When it fails,
  // path_ stays empty and file() returns paths under "/".
  explicit TempDir(const std::string &prefix = "zuvo") {
    std::string pattern = testing::TempDir() + prefix + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  // Errors go into ec so teardown never throws. An empty path, left by a failed mkdtemp, removes
  // nothing.
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted so that two objects never remove the same folder.
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &leaf) const { return path_ + "/" + leaf; }

 private:
  std::string path_;
};

inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte of the file; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  // True only when the file opened and every byte was written.
  return bool(out);
}

inline bool WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

}  // namespace zuvotest

#endif
