// Motion JPEG: files of an independent tool set read to djpeg's pixels and the WAVE file's
// samples; our own files are read by that tool set and by our reader.
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/avi/avi.h"
#include "platform/profile/profile.h"
#include "tests/avi/avi_movie_writer.h"
#include "tests/avi/avi_test_util.h"

namespace {

using avi_test::MovieFrame;
using avi_test::MovieSpec;
using avi_test::slurp;

// Each test gets its own temporary folder as its configuration home before AVIFileInit runs.
class AviMjpeg : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    AVIFileInit();
  }
  avi_test::TempDir dir;
};

// Concatenates the 24-bit pixels of every frame. count is -1 when the stream does not open,
// otherwise the stream length. The loop stops at the first frame the getter refuses.
std::vector<uint8_t> all_frames(const std::string &path, int32_t *count) {
  std::vector<uint8_t> out;
  PAVISTREAM s;
  *count = -1;
  if (AVIStreamOpenFromFileA(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) return out;
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  EXPECT_NE(g, nullptr);
  *count = AVIStreamLength(s);
  for (int32_t i = 0; g && i < *count; i++) {
    const auto *p = static_cast<const uint8_t *>(AVIStreamGetFrame(g, i));
    EXPECT_NE(p, nullptr) << i;
    if (!p) break;
    const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    EXPECT_EQ(h->biBitCount, 24);
    // biSizeImage bytes right after the 40-byte header, with no palette for 24-bit frames.
    out.insert(out.end(), p + 40, p + 40 + h->biSizeImage);
  }
  if (g) AVIStreamGetFrameClose(g);
  AVIStreamRelease(s);
  return out;
}

// The frames decoded straight into 32-bit pixels, each turned into the getter's bottom-up
// 24-bit rows; every fourth byte must be 0 and the pitch's spare bytes untouched.  Whole
// pictures go to the place offered for sure ones, woven fields to the other; the place not
// taken stays untouched.
std::vector<uint8_t> all_frames_into(const std::string &path, bool fields) {
  std::vector<uint8_t> out;
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) return out;
  BITMAPINFOHEADER h{};
  int32_t size = sizeof h;
  EXPECT_EQ(AVIStreamReadFormat(s, 0, &h, &size), 0);
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  // The pitch leaves 8 spare bytes after each row of 4-byte pixels; they keep their 0x55 fill
  // unless the decoder writes past the width.
  const int32_t w = h.biWidth, ht = h.biHeight, pitch = 4 * w + 8;
  const uint32_t row = avi_test::row_bytes(uint32_t(w), 24);
  for (int32_t i = 0; g && i < AVIStreamLength(s); i++) {
    std::vector<uint8_t> places[2] = {std::vector<uint8_t>(size_t(pitch) * ht, 0x55),
                                      std::vector<uint8_t>(size_t(pitch) * ht, 0x55)};
    // The result, 1 or 2, names the place that was filled; field files must give 1 and the others
    // 2, and any other value ends the loop.
    const int32_t taken = AVIStreamGetFrameInto(g, i, places[0].data(), places[1].data(), pitch, w, ht);
    EXPECT_EQ(taken, fields ? 1 : 2) << i;
    if (taken != 1 && taken != 2) break;
    const std::vector<uint8_t> &pixels = places[taken - 1];
    // places[2 - taken] is the other place, which must still be all 0x55.
    EXPECT_EQ(places[2 - taken], std::vector<uint8_t>(size_t(pitch) * ht, 0x55)) << i;
    std::vector<uint8_t> rows(size_t(row) * ht, 0);
    for (int32_t y = 0; y < ht; y++)
      for (int32_t x = 0; x < w; x++) {
        const uint8_t *p = &pixels[size_t(y) * pitch + 4 * size_t(x)];
        // Top-down row y goes to bottom-up row ht - 1 - y, keeping three bytes of each pixel in
        // rows padded to row_bytes.
        memcpy(&rows[size_t(ht - 1 - y) * row + 3 * size_t(x)], p, 3);
        EXPECT_EQ(p[3], 0) << i;
        if (x == w - 1) {
          // p[4] is the first spare byte after the last pixel of the row.
          EXPECT_EQ(p[4], 0x55) << i;
        }
      }
    out.insert(out.end(), rows.begin(), rows.end());
  }
  // Another size is not decoded so.
  if (g) {
    std::vector<uint8_t> pixels(size_t(pitch) * (ht + 1));
    // A height other than the stream's must return 0.
    EXPECT_EQ(AVIStreamGetFrameInto(g, 0, pixels.data(), nullptr, pitch, w, ht + 1), 0);
    AVIStreamGetFrameClose(g);
  }
  AVIStreamRelease(s);
  return out;
}

// The script writes each movie with the frames and sound it expects. Both the frame getter and the
// decode into 32-bit pixels must match, and names starting with "fields" are the woven-field
// files.
TEST_F(AviMjpeg, IndependentFilesReadAsDjpegDecodesTheirFrames) {
  ASSERT_TRUE(avi_test::run(avi_test::python() + "mjpeg_tools.py make " + dir.path() + " > /dev/null"));
  for (const char *name : {"lav", "nodht", "fields", "fields_odd"}) {
    SCOPED_TRACE(name);
    int32_t count;
    std::vector<uint8_t> got = all_frames(dir.file(std::string(name) + ".avi"), &count);
    std::vector<uint8_t> want = slurp(dir.file(std::string(name) + ".frames"));
    EXPECT_GT(count, 0);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(all_frames_into(dir.file(std::string(name) + ".avi"), std::string(name).starts_with("fields")) == want);
  }
  std::vector<uint8_t> pcm = slurp(dir.file("lav.pcm"));
  PAVISTREAM a;
  ASSERT_EQ(AVIStreamOpenFromFileA(&a, dir.file("lav.avi").c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
  // 64 spare bytes let a read that goes beyond the WAVE data show up as a size mismatch.
  std::vector<uint8_t> got(pcm.size() + 64);
  int32_t bytes, read;
  ASSERT_EQ(AVIStreamRead(a, 0, AVIStreamLength(a), got.data(), int32_t(got.size()), &bytes, &read), 0);
  got.resize(size_t(bytes));
  EXPECT_TRUE(got == pcm) << bytes << " bytes read, " << pcm.size() << " in the WAVE file";
  AVIStreamRelease(a);
}

// A moving gradient with a sharp block, as bottom-up rows; 8-bit frames index a grey ramp
// whose brightest entries turn red from frame 4 on.
struct Gradient {
  MovieSpec spec;
  void operator()(uint32_t i, MovieFrame *f) const {
    uint32_t row = avi_test::row_bytes(spec.width, spec.bits);
    f->pixels.assign(size_t(row) * spec.height, 0);
    for (uint32_t y = 0; y < spec.height; y++)
      for (uint32_t x = 0; x < spec.width; x++) {
        // v wraps modulo 256; the 12 x 12 block starts at x 8..19, y 10..21 and moves 4 pixels
        // right each frame.
        uint8_t v = uint8_t(x * 2 + y + i * 5);
        bool block = x >= 8 + i * 4 && x < 20 + i * 4 && y >= 10 && y < 22;
        uint8_t *p = &f->pixels[size_t(y) * row + x * spec.bits / 8];
        if (spec.bits == 8) {
          *p = block ? 255 : v / 2;
        } else {
          p[0] = block ? 20 : v;
          p[1] = uint8_t(y * 3);
          p[2] = block ? 240 : uint8_t(255 - v);
        }
      }
    if (spec.bits == 8) {
      f->palette.assign(1024, 0);
      for (uint32_t k = 0; k < 256; k++) memset(&f->palette[4 * k], int(k), 3);
      if (i >= 4) memcpy(&f->palette[4 * 255], "\x10\x20\xE0", 3);
    }
  }
  // The frame as 24-bit bottom-up rows.
  std::vector<uint8_t> rows(uint32_t i) const {
    MovieFrame f;
    (*this)(i, &f);
    // 8-bit frames are expanded through the first three bytes of each 4-byte palette entry; at
    // width 80 the rows grow from 80 to 240 bytes.
    if (spec.bits == 24) return f.pixels;
    uint32_t in = avi_test::row_bytes(spec.width, 8), out = avi_test::row_bytes(spec.width, 24);
    std::vector<uint8_t> r(size_t(out) * spec.height, 0);
    for (uint32_t y = 0; y < spec.height; y++)
      for (uint32_t x = 0; x < spec.width; x++)
        memcpy(&r[size_t(y) * out + 3 * x], &f.palette[4 * f.pixels[size_t(y) * in + x]], 3);
    return r;
  }
};

TEST_F(AviMjpeg, OurFilesReadBackHereAndInTheIndependentTools) {
  // The profile asks for the MJPG compressor at quality 92, so write_movie must make a compressed
  // stream.
  ASSERT_EQ(zuvo_profile_write_string("OLM Video Tools", "AVICompressor", "MJPG"), 0);
  ASSERT_EQ(zuvo_profile_write_string("OLM Video Tools", "AVIQuality", "92"), 0);
  for (uint32_t bits : {24u, 8u}) {
    SCOPED_TRACE(bits);
    MovieSpec spec{80, 48, bits, 9, 25, 1, 22050};
    Gradient frames{spec};
    std::string path = dir.file("ours.avi");
    bool compressed;
    int64_t sound = avi_test::write_movie(path, spec, frames, [](uint64_t k) { return uint8_t(k); }, &compressed);
    ASSERT_GT(sound, 0);
    ASSERT_TRUE(compressed);
    std::vector<uint8_t> raw;
    for (uint32_t i = 0; i < spec.frames; i++) {
      std::vector<uint8_t> r = frames.rows(i);
      raw.insert(raw.end(), r.begin(), r.end());
    }
    // The exact pixels are handed to the independent tools for their own check.
    avi_test::spit(dir.file("ours.raw"), raw);
    EXPECT_TRUE(avi_test::run(avi_test::python() + "avi_walk.py " + path + " --handler 0:MJPG --stream 0:9 > /dev/null"));
    EXPECT_TRUE(avi_test::run(avi_test::python() + "mjpeg_tools.py check " + path + " " + dir.file("ours.raw") +
                              " 80 48 9"));
    int32_t count;
    std::vector<uint8_t> seq = all_frames(path, &count);
    ASSERT_EQ(count, 9);
    ASSERT_EQ(seq.size(), raw.size());
    uint64_t diff = 0;
    // JPEG loses detail, so the decode only has to stay within a mean absolute difference of 3 per
    // byte.
    for (size_t k = 0; k < raw.size(); k++) diff += uint64_t(std::abs(int(seq[k]) - int(raw[k])));
    EXPECT_LT(double(diff) / double(raw.size()), 3.0);
    // Random access gives the frames of sequential decoding exactly.
    PAVISTREAM s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    std::mt19937 rng(9);
    // per is one frame's bytes, 240 * 48 = 11520 for both depths since both decode to 24 bits.
    size_t per = seq.size() / 9;
    for (int k = 0; k < 20; k++) {
      int32_t i = int32_t(rng() % 9);
      const auto *p = static_cast<const uint8_t *>(AVIStreamGetFrame(g, i));
      ASSERT_NE(p, nullptr);
      // The sequential decode is the reference; random access must reproduce it byte for byte.
      EXPECT_EQ(memcmp(p + 40, &seq[per * size_t(i)], per), 0) << i;
    }
    AVIStreamGetFrameClose(g);
    AVIStreamRelease(s);
  }
}

}  // namespace
