// An OLMFile written in a folder of its own (made with mkdtemp), read back as bytes or bits.
#ifndef ZUVO_TESTS_MEDIA_OLM_OUT_H
#define ZUVO_TESTS_MEDIA_OLM_OUT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/zuvo_test_files.h"
#include "util/olmfile.h"

class OlmOut {
 public:
  OlmOut() {
    std::string pattern = testing::TempDir() + "olmout_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) dir_ = buf.data();
    name_ = dir_ + "/out.bin";
    file_ = OLMFileCreate(65536, name_.c_str());
  }
  ~OlmOut() {
    if (file_) OLMFileClose(file_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  OlmOut(const OlmOut &) = delete;
  OlmOut &operator=(const OlmOut &) = delete;

  OLMFile *file() { return file_; }
  const std::string &name() const { return name_; }
  // Bits written so far.
  uint64_t bits() { return OLMFileGetPos(file_) * 8 + OLMFileBitPos(file_); }
  // Pads to a byte, closes the file and returns its bytes.
  std::vector<uint8_t> bytes() {
    if (file_) {
      OLMFileByteAlign(file_);
      OLMFileClose(file_);
      file_ = nullptr;
    }
    return ReadAll(name_);
  }

 private:
  std::string dir_, name_;
  OLMFile *file_ = nullptr;
};

// The first n bits of bytes, least significant bit of each byte first, as '0' and '1'.
inline std::string BitString(const std::vector<uint8_t> &bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && i / 8 < bytes.size(); i++) s += char('0' + ((bytes[i / 8] >> (i % 8)) & 1));
  return s;
}

#endif
