// The information calls decide from a file's first bytes where those tell enough, and read the
// whole file (a TIFF: the parts that libtiff asks for) only where they do not: either way the
// answer is the whole file's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/imagekit/formats.h"
#include "tests/imagekit/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the call over name with its first kInfoHeadBytes; true when result and information agree
// with the parse of all of bytes.
template <typename Info>
bool head_agrees(const std::string &name, const Bytes &bytes, const imagekit::InfoCall<Info> &call) {
  Info whole{}, head{};
  const int expected = call.parse(bytes.data(), bytes.size(), &whole);
  const size_t held = std::min(bytes.size(), imagekit::kInfoHeadBytes);
  const int got = imagekit::info_from_head(name.c_str(), bytes.data(), held, bytes.size(), &head, call);
  return got == expected && std::memcmp(&whole, &head, sizeof whole) == 0;
}

constexpr size_t kFar = 3 * imagekit::kInfoHeadBytes;

// Copies whose header is followed by more than the first bytes hold before the picture: a PNG
// text chunk, a JPEG application segment, a GIF comment.
Bytes png_far(Bytes f) {
  Bytes chunk = {0, 0, 0, 0, 't', 'E', 'X', 't', 'k', 0};
  chunk.resize(8 + kFar, 'x');
  const uint32_t n = uint32_t(chunk.size() - 8), crc = uint32_t(crc32(0, &chunk[4], uInt(chunk.size() - 4)));
  for (int i = 0; i < 4; ++i) chunk[i] = uint8_t(n >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(crc >> (24 - 8 * i)));
  f.insert(f.begin() + 33, chunk.begin(), chunk.end());  // behind the signature and IHDR
  return f;
}
Bytes jpeg_far(Bytes f) {
  Bytes segment = {0xFF, 0xEF, 0xFF, 0xF0};  // APP15 of 65,520 bytes
  segment.resize(2 + 0xFFF0, 'x');
  f.insert(f.begin() + 2, segment.begin(), segment.end());
  return f;
}
Bytes gif_far(Bytes f) {
  const size_t table = f[10] & 0x80 ? 3u << ((f[10] & 7) + 1) : 0;
  Bytes comment = {0x21, 0xFE};
  for (size_t i = 0; i < kFar / 255; ++i) {
    comment.push_back(255);
    comment.resize(comment.size() + 255, 'x');
  }
  comment.push_back(0);
  f.insert(f.begin() + long(13 + table), comment.begin(), comment.end());
  return f;
}

// Files of every format with a tail of other bytes, some with a long header, and copies whose
// first 64 bytes are damaged: the kit's own formats always decide from the first bytes, the
// libraries' where they find their answer or another kind there.
TEST(InfoCalls, TheFirstBytesGiveWhatTheWholeFileGives) {
  imagekit_test::TempDir tmp;
  auto bmp = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kBmpInfo); };
  auto tga = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kTgaInfo); };
  auto pcx = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kPcxInfo); };
  auto png = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kPngInfo); };
  auto jpg = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kJpegInfo); };
  auto tif = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kTiffInfo); };
  auto gif = [](auto &n, auto &b) { return head_agrees(n, b, imagekit::kGifInfo); };
  struct Source {
    const char *ext, *kind, *args;
    std::function<Bytes(Bytes)> lengthen;
    std::function<bool(const std::string &, const Bytes &)> agrees;
  } sources[] = {
      {"bmp", "pil", "mode=P", nullptr, bmp},
      {"bmp", "magick", "magick=-colors\\ 100\\ -compress\\ RLE prefix=BMP3:", nullptr, bmp},
      {"tga", "pil", "mode=P", nullptr, tga},
      {"tga", "pil", "save=compression:tga_rle", nullptr, tga},
      {"pcx", "pil", "mode=P", nullptr, pcx},
      {"png", "pil", "", nullptr, png},
      {"png", "pil", "", png_far, png},
      {"jpg", "jpeg", "", nullptr, jpg},
      {"jpg", "jpeg", "", jpeg_far, jpg},
      {"tif", "pil", "", nullptr, tif},
      {"tif", "magick", "", nullptr, tif},  // its directory behind the pixels
      {"gif", "pil", "mode=P", nullptr, gif},
      {"gif", "pil", "mode=P", gif_far, gif}};
  std::mt19937 rng(47);
  for (const Source &s : sources) {
    const std::string name = tmp.path(std::string("src.") + s.ext);
    ASSERT_TRUE(imagekit_test::make_fixture(s.kind, name, s.args));
    Bytes good = imagekit_test::read_file(name);
    if (s.lengthen) good = s.lengthen(good);
    for (size_t i = 0; i < 2 * kFar; ++i) good.push_back(uint8_t(rng()));
    for (int copy = 0; copy < 400; ++copy) {
      Bytes bytes = good;
      for (int k = copy ? 1 + int(rng() % 3) : 0; k > 0; --k) bytes[rng() % 64] = uint8_t(rng());
      ASSERT_TRUE(imagekit_test::write_file(name, bytes));
      EXPECT_TRUE(s.agrees(name, bytes)) << s.ext << " " << s.args << (s.lengthen ? " lengthened" : "")
                                         << ", copy " << copy;
    }
  }
}

}  // namespace
