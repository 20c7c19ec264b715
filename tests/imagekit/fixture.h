// Shared helpers of the still-image kit's tests: a private temporary folder, running the
// standard tools that make and read fixtures, and reading their PNM and PAM output.
#ifndef ZUVO_TESTS_IMAGEKIT_FIXTURE_H
#define ZUVO_TESTS_IMAGEKIT_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace imagekit_test {

// A folder of its own under /tmp, removed again by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

// Runs a shell command; true when it exits with 0.
bool run(const std::string &command);

// The fixture maker: tests/imagekit/make_fixtures.py KIND NAME [ARGS...] writes a file.
bool make_fixture(const std::string &kind, const std::string &path, const std::string &args = "");

std::vector<uint8_t> read_file(const std::string &path);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// A picture read from a PNM or PAM file: width x height pixels of `depth` samples (1 grey,
// 2 grey and alpha, 3 RGB, 4 RGBA), top row first, samples scaled to 8 bits.
struct Pnm {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::vector<uint8_t> samples;
  const uint8_t *at(int x, int y) const { return &samples[(size_t(y) * width + x) * depth]; }
};
bool read_pnm(const std::string &path, Pnm *pnm);

// Runs `command` with its standard output into a file and reads that as PNM.
bool decode_with(const std::string &command, const std::string &out, Pnm *pnm);

}  // namespace imagekit_test

#endif
