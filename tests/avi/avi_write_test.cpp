// Files our writer makes: their structure as an independent walker sees it, and what our reader
// reads back from them.
#include <cstdlib>
#include <random>

#include "platform/avi/avi.h"
#include "platform/avi/avi_internal.h"
#include "tests/avi/avi_movie_writer.h"
#include "tests/avi/avi_test_util.h"

namespace {

using avi_test::MovieFrame;
using avi_test::MovieSpec;

// Each test writes into its own temporary folder, which also serves as the configuration folder,
// and AVIFileInit runs before any AVI call of the test.
class AviWrite : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);  // no codec chosen: uncompressed
    AVIFileInit();
  }
  // The round-trip and split tests lower the RIFF limit, so it returns to 1 << 30 bytes after
  // every test and a small limit never carries into the next one.
  void TearDown() override { zuvo_avi::set_riff_limit(1ull << 30); }
  avi_test::TempDir dir;
};

// Random frames, and for 8 bits a palette that changes at every third frame.
struct RandomFrames {
  MovieSpec spec;
  uint32_t seed;
  // Every byte comes from a generator seeded with seed + i, so calling this again for the same
  // index yields the same frame; that is how read_back knows what to expect. In each row, bytes at
  // or past width * bits / 8 stay zero: for width 17 at 24 bits, the first 51 bytes are random.
  // The palette is seeded with seed + i / 3, so frames 0 to 2 share one, and the last byte of each
  // 4-byte entry is zero.
  void operator()(uint32_t i, MovieFrame *f) const {
    std::mt19937 rng(seed + i);
    f->pixels.resize(size_t(avi_test::row_bytes(spec.width, spec.bits)) * spec.height);
    uint32_t row = avi_test::row_bytes(spec.width, spec.bits), used = spec.width * spec.bits / 8;
    for (size_t k = 0; k < f->pixels.size(); k++) f->pixels[k] = k % row < used ? uint8_t(rng()) : 0;
    if (spec.bits == 8) {
      std::mt19937 prng(seed + i / 3);
      f->palette.resize(1024);
      for (size_t k = 0; k < 1024; k++) f->palette[k] = k % 4 == 3 ? 0 : uint8_t(prng());
    }
  }
};

// The value depends only on the byte's offset in the whole sound, so a read can be checked
// wherever it starts. k * 7 alone repeats every 256 bytes, and k >> 9 adds 1 every 512, e.g. k =
// 513 gives (3591 + 1) & 255 = 8.
uint8_t sound_byte(uint64_t k) { return uint8_t(k * 7 + (k >> 9)); }

// Reads every frame and the sound back, in order and at random, and compares.
void read_back(const std::string &path, const MovieSpec &m, const RandomFrames &frames, int64_t sound) {
  PAVISTREAM v;
  ASSERT_EQ(AVIStreamOpenFromFileA(&v, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  ASSERT_EQ(AVIStreamLength(v), int32_t(m.frames));
  AVISTREAMINFOA info;
  AVIStreamInfoA(v, &info, sizeof info);
  EXPECT_EQ(info.fccHandler, ZUVO_FOURCC('D', 'I', 'B', ' '));
  EXPECT_EQ(info.dwRate, m.rate);
  EXPECT_EQ(info.dwScale, m.scale);
  PGETFRAME g = AVIStreamGetFrameOpen(v, nullptr);
  ASSERT_NE(g, nullptr);
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < m.frames; i++) order.push_back(i);
  // All frames are read in order first, then as many indices again drawn from a fixed seed, so the
  // seeks repeat from run to run.
  std::mt19937 rng(3);
  for (uint32_t i = 0; i < m.frames; i++) order.push_back(rng() % m.frames);
  MovieFrame f;
  for (uint32_t i : order) {
    frames(i, &f);
    const auto *p = static_cast<const uint8_t *>(AVIStreamGetFrame(g, int32_t(i)));
    ASSERT_NE(p, nullptr) << i;
    const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    ASSERT_EQ(h->biBitCount, m.bits);
    // A returned frame is a 40-byte BITMAPINFOHEADER, then for 8 bits a 1024-byte palette of 256
    // entries, then the pixel rows.
    p += 40;
    if (m.bits == 8) {
      ASSERT_EQ(std::vector<uint8_t>(p, p + 1024), f.palette) << "palette of frame " << i;
      p += 1024;
    }
    ASSERT_EQ(std::vector<uint8_t>(p, p + f.pixels.size()), f.pixels) << "frame " << i;
  }
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(v);
  if (!sound) return;
  PAVISTREAM a;
  ASSERT_EQ(AVIStreamOpenFromFileA(&a, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
  // Each sample is taken as 4 bytes, so the length in samples times 4 must equal the byte count
  // that write_movie returned.
  ASSERT_EQ(int64_t(AVIStreamLength(a)) * 4, sound);
  std::vector<uint8_t> buf(16384);
  int64_t at = 0;
  for (;;) {
    int32_t bytes, read;
    // Each call reads up to 4096 samples starting at sample at / 4. A call that returns no samples
    // ends the loop.
    ASSERT_EQ(AVIStreamRead(a, int32_t(at / 4), int32_t(buf.size() / 4), buf.data(), int32_t(buf.size()),
                            &bytes, &read), 0);
    if (!read) break;
    for (int32_t k = 0; k < bytes; k++) ASSERT_EQ(buf[size_t(k)], sound_byte(uint64_t(at + k))) << at + k;
    at += bytes;
  }
  EXPECT_EQ(at, sound);
  AVIStreamRelease(a);
}

// Builds the command that runs avi_walk.py from the source tree; its output is discarded and only
// the exit status counts.
std::string walk(const std::string &path, const std::string &args) {
  return avi_test::python() + "avi_walk.py " + path + " " + args + " > /dev/null";
}

TEST_F(AviWrite, UncompressedFilesRoundTripAndWalk) {
  struct Case {
    const char *name;
    MovieSpec spec;
    uint64_t riff_limit;
    int riffs;
    int palette_changes;
  } cases[] = {
      {"24-bit", {17, 9, 24, 12, 15, 1, 0}, 1ull << 30, 1, 0},
      {"24-bit with sound", {17, 9, 24, 30, 25, 2, 22050}, 1ull << 30, 1, 0},
      {"8-bit palette changes", {13, 7, 8, 10, 10, 1, 11025}, 1ull << 30, 1, 3},
      {"OpenDML", {64, 48, 24, 90, 30000, 1001, 44100}, 256 << 10, 0, 0},
      {"OpenDML 8-bit", {33, 20, 8, 60, 12, 1, 8000}, 40 << 10, 0, 19},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before writing so the writer splits its RIFF lists at this size. The OpenDML cases use
    // 256 KB and 40 KB to force several lists, and a riffs value of 0 leaves the list count
    // unchecked.
    zuvo_avi::set_riff_limit(c.riff_limit);
    std::string path = dir.file("out.avi");
    RandomFrames frames{c.spec, 100};
    bool compressed;
    int64_t sound = avi_test::write_movie(path, c.spec, frames, sound_byte, &compressed);
    ASSERT_GE(sound, 0);
    EXPECT_FALSE(compressed);
    std::string args = "--limit " + std::to_string(c.riff_limit) + " --stream 0:" + std::to_string(c.spec.frames) +
                       " --handler 0:DIB";
    if (c.riffs) args += " --riffs " + std::to_string(c.riffs);
    if (sound) args += " --stream 1:" + std::to_string(sound / 4);
    if (c.spec.bits == 8) args += " --palette-changes 0:" + std::to_string(c.palette_changes);
    EXPECT_TRUE(avi_test::run(walk(path, args))) << walk(path, args);
    read_back(path, c.spec, frames, sound);
  }
}

TEST_F(AviWrite, OpenDmlFilesSplitIntoSeveralRiffLists) {
  zuvo_avi::set_riff_limit(64 << 10);
  MovieSpec spec{64, 48, 24, 50, 25, 1, 0};
  RandomFrames frames{spec, 5};
  bool compressed;
  std::string path = dir.file("odml.avi");
  ASSERT_EQ(avi_test::write_movie(path, spec, frames, sound_byte, &compressed), 0);
  // 9,216-byte frames: four fit behind the header room of the first list, seven into each
  // further list below 64 KB with its index, so 50 frames take eight lists.
  EXPECT_TRUE(avi_test::run(walk(path, "--limit 65536 --riffs 8")));
  // With the AVIX lists cut off, the first list still reads as an AVI 1.0 file through idx1.
  std::vector<uint8_t> b = avi_test::slurp(path);
  // The RIFF size at offset 4 leaves out the 8 bytes of id and size, so adding 8 gives the end of
  // the first list; cutting there drops every AVIX list.
  uint32_t first = zuvo_avi::get32(&b[4]) + 8;
  b.resize(first);
  avi_test::spit(dir.file("first.avi"), b);
  PAVISTREAM v;
  ASSERT_EQ(AVIStreamOpenFromFileA(&v, dir.file("first.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  EXPECT_EQ(AVIStreamLength(v), 4);
  AVIStreamRelease(v);
}

TEST_F(AviWrite, CallsRefuseWhatTheFileCannotHold) {
  PAVIFILE file;
  ASSERT_EQ(AVIFileOpenA(&file, dir.file("bad.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), 0);
  AVISTREAMINFOA vi{};
  vi.fccType = streamtypeVIDEO;
  vi.dwScale = 1;
  vi.dwRate = 10;
  PAVISTREAM v;
  ASSERT_EQ(AVIFileCreateStreamA(file, &v, &vi), 0);
  uint8_t pixels[4 * 2] = {};
  // No format yet.
  EXPECT_EQ(AVIStreamWrite(v, 0, 1, pixels, sizeof pixels, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADFORMAT);
  // A 2 x 1 image at 24 bits: 6 bytes of pixels padded to an 8-byte row, matching both the 8-byte
  // buffer and biSizeImage.
  BITMAPINFOHEADER h{40, 2, 1, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
  EXPECT_EQ(AVIStreamSetFormat(v, 0, &h, sizeof h), 0);
  EXPECT_EQ(AVIStreamWrite(v, 0, 1, pixels, sizeof pixels, AVIIF_KEYFRAME, nullptr, nullptr), 0);
  // A 24-bit stream cannot change its format; the same format again is fine.
  EXPECT_EQ(AVIStreamSetFormat(v, 1, &h, sizeof h), 0);
  BITMAPINFOHEADER wider = h;
  wider.biWidth = 3;
  EXPECT_EQ(AVIStreamSetFormat(v, 1, &wider, sizeof wider), AVIERR_UNSUPPORTED);
  // A frame beyond the end: empty frames fill the gap and repeat the frame before.
  EXPECT_EQ(AVIStreamWrite(v, 3, 1, pixels, sizeof pixels, AVIIF_KEYFRAME, nullptr, nullptr), 0);
  EXPECT_EQ(AVIStreamLength(v), 4);
  // Reading calls refuse a stream being written.
  int32_t bytes;
  EXPECT_EQ(AVIStreamRead(v, 0, 1, pixels, sizeof pixels, &bytes, nullptr), AVIERR_UNSUPPORTED);
  EXPECT_EQ(AVIStreamGetFrameOpen(v, nullptr), nullptr);
  AVIStreamRelease(v);
  AVIFileRelease(file);
  PAVISTREAM r;
  // After both releases, the reopened file holds all four frames, and each one decodes, the added
  // frames included.
  ASSERT_EQ(AVIStreamOpenFromFileA(&r, dir.file("bad.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  EXPECT_EQ(AVIStreamLength(r), 4);
  PGETFRAME g = AVIStreamGetFrameOpen(r, nullptr);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < 4; i++) EXPECT_NE(AVIStreamGetFrame(g, i), nullptr) << i;
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(r);
  EXPECT_TRUE(avi_test::run(walk(dir.file("bad.avi"), "--stream 0:4")));
}

}  // namespace
