// Small inputs of the generic input's kinds (a 20-frame AVI and stills through the kit's
// writers), and copies of a file that continue past it with bytes that take no room on the
// disk: what opening a large file costs, against the same file alone.
#ifndef ZUVO_TESTS_SUPPORT_SMALL_INPUTS_H
#define ZUVO_TESTS_SUPPORT_SMALL_INPUTS_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/input/gfile.h"
#include "platform/imagekit/imagekit.h"
#include "tests/avi/avi_movie_writer.h"

namespace zuvotest {

struct SmallInput {
  const char *leaf;  // its name in the folder, whose extension names the kind
  uint32_t type;     // the generic input's type code for it
};

inline const std::vector<SmallInput> &SmallInputs() {
  static const std::vector<SmallInput> inputs = {
      {"movie.avi", GFILE_TYPE_AVI}, {"still.bmp", GFILE_TYPE_BMP}, {"still.pcx", GFILE_TYPE_PCX},
      {"still.tga", GFILE_TYPE_TGA}, {"still.png", GFILE_TYPE_PNG}, {"still.tif", GFILE_TYPE_TIFF},
      {"still.gif", GFILE_TYPE_GIF}};
  return inputs;
}

// Writes the input of that leaf into dir: an AVI of 20 frames of 64 x 48, or a still of 40 x 30
// with a palette.  Its path, or an empty one when it could not be written.
inline std::string WriteSmallInput(const std::string &dir, const std::string &leaf) {
  const std::string path = dir + "/" + leaf;
  const std::string ext = leaf.substr(leaf.rfind('.') + 1);
  if (ext == "avi") {
    bool compressed = false;
    avi_test::MovieSpec spec{64, 48, 24, 20, 15, 1, 0};
    auto frame = [](uint32_t i, avi_test::MovieFrame *f) {
      f->pixels.assign(size_t(avi_test::row_bytes(64, 24)) * 48, uint8_t(i * 9));
    };
    return avi_test::write_movie(path, spec, frame, [](uint64_t) { return uint8_t(0); }, &compressed) >= 0
               ? path : std::string();
  }
  imagedesc image;
  if (allocimage(&image, 40, 30, 8) != IMAGEKIT_OK) return std::string();
  for (uint32_t i = 0; i < image.rowbytes * 30; ++i) image.pixels[i] = uint8_t(i * 7);
  const char *n = path.c_str();
  const int saved = ext == "bmp" ? savebmp(n, &image, 0) : ext == "pcx" ? savepcx(n, &image)
                  : ext == "tga" ? savetga(n, &image, 0) : ext == "png" ? savepng(n, &image, 0)
                  : ext == "tif" ? savetif(n, &image, 0) : ext == "gif" ? savegif(n, &image)
                  : IMAGEKIT_BAD_ARGUMENT;
  freeimage(&image);
  return saved == IMAGEKIT_OK ? path : std::string();
}

// Copies from to to and makes the copy total bytes long (at least its own length) with a hole
// after it, which reads as zeros.  False when it could not.
inline bool PaddedCopy(const std::string &from, const std::string &to, uint64_t total) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  char buf[65536];
  for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) > 0;) ok = write(out, buf, size_t(n)) == n;
  const off_t length = ok ? lseek(out, 0, SEEK_END) : 0;
  if (ok && uint64_t(length) < total) ok = ftruncate(out, off_t(total)) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return ok;
}

}  // namespace zuvotest

#endif
