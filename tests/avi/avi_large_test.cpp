// A file over 2 GB: uncompressed VGA frames with sound, written through OpenDML, walked, and
// read back in order and at random.  The file lives in a temporary folder removed afterwards.
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/avi/avi.h"
#include "tests/avi/avi_movie_writer.h"
#include "tests/avi/avi_test_util.h"

namespace {

using avi_test::MovieFrame;
using avi_test::MovieSpec;

// Each frame is 640 * 480 * 3 = 921,600 bytes plus an 8-byte chunk header, and 2400 of them pass
// 2^31 bytes.
constexpr uint32_t kFrames = 2400;  // 2400 x 921,608 bytes: 2.2 GB

// Every row a value of its own; the first bytes of a frame hold its number.
void vga_frame(uint32_t i, MovieFrame *f) {
  // Rows of 1920 bytes are already a multiple of 4, so the frame has no padding.
  f->pixels.resize(640 * 3 * 480);
  for (uint32_t y = 0; y < 480; y++) memset(&f->pixels[size_t(y) * 1920], int((i * 31 + y) & 255), 1920);
  // Row values repeat every 256 frames because 31 is odd, so the frame number makes every frame
  // unique.
  memcpy(f->pixels.data(), &i, 4);
}

// Each sound byte is derived from its absolute offset, so a piece read from the wrong place
// differs.
uint8_t sound_byte(uint64_t k) { return uint8_t(k ^ (k >> 11)); }

TEST(AviLarge, OpenDmlFileOver2GBRoundTrips) {
  avi_test::TempDir dir;
  // Profile settings are read and written inside the temporary folder.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  AVIFileInit();
  std::string path = dir.file("large.avi");
  MovieSpec spec{640, 480, 24, kFrames, 25, 1, 22050};
  bool compressed;
  int64_t sound = avi_test::write_movie(path, spec, vga_frame, sound_byte, &compressed);
  ASSERT_GT(sound, 0);
  ASSERT_GT(avi_test::slurp_size(path), 1ull << 31);
  EXPECT_TRUE(avi_test::run(avi_test::python() + "avi_walk.py " + path + " --riffs 3 --stream 0:" +
                            std::to_string(kFrames) + " --stream 1:" + std::to_string(sound / 4) + " > /dev/null"));

  PAVISTREAM v;
  ASSERT_EQ(AVIStreamOpenFromFileA(&v, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  ASSERT_EQ(AVIStreamLength(v), int32_t(kFrames));
  PGETFRAME g = AVIStreamGetFrameOpen(v, nullptr);
  ASSERT_NE(g, nullptr);
  MovieFrame f;
  for (uint32_t i = 0; i < kFrames; i++) {
    vga_frame(i, &f);
    const auto *p = static_cast<const uint8_t *>(AVIStreamGetFrame(g, int32_t(i)));
    ASSERT_NE(p, nullptr) << i;
    // The 40 bytes skipped are the BITMAPINFOHEADER in front of the pixels.
    ASSERT_EQ(memcmp(p + 40, f.pixels.data(), f.pixels.size()), 0) << "frame " << i;
  }
  // A fixed seed repeats the same random frames in every run.
  std::mt19937 rng(2);
  for (int k = 0; k < 64; k++) {
    uint32_t i = rng() % kFrames;
    vga_frame(i, &f);
    const auto *p = static_cast<const uint8_t *>(AVIStreamGetFrame(g, int32_t(i)));
    ASSERT_NE(p, nullptr) << i;
    ASSERT_EQ(memcmp(p + 40, f.pixels.data(), f.pixels.size()), 0) << "frame " << i;
  }
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(v);

  PAVISTREAM a;
  ASSERT_EQ(AVIStreamOpenFromFileA(&a, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
  // One sample is 4 bytes of 16-bit stereo.
  ASSERT_EQ(int64_t(AVIStreamLength(a)) * 4, sound);
  std::vector<uint8_t> buf(16384);
  int64_t at = 0;
  int32_t bytes, read;
  // Asks for 4096 samples, filling the 16384-byte buffer, and stops on an error or when no sample
  // is left; at stays a multiple of 4, so at / 4 is an exact sample position.
  while (AVIStreamRead(a, int32_t(at / 4), 4096, buf.data(), int32_t(buf.size()), &bytes, &read) == 0 && read) {
    for (int32_t k = 0; k < bytes; k++) ASSERT_EQ(buf[size_t(k)], sound_byte(uint64_t(at + k))) << at + k;
    at += bytes;
  }
  EXPECT_EQ(at, sound);
  AVIStreamRelease(a);
}

}  // namespace
