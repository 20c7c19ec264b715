// The reader against files that a Python script writes from the RIFF layout, with the frames and
// sound that it put in them.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/avi/avi.h"
#include "tests/avi/avi_test_util.h"

namespace {

using avi_test::slurp;
using avi_test::spit;

// One manifest line: name, frame count, width, height, bits of the frames handed out, and sound
// bytes.
struct Fixture {
  std::string name;
  int frames, width, height, out_bits, sound_bytes;
};

class AviFixtures : public testing::Test {
 protected:
  // Runs once for the suite: the script writes the files and a manifest. Reading stops at the
  // first line that does not parse.
  static void SetUpTestSuite() {
    dir = new avi_test::TempDir;
    ASSERT_TRUE(avi_test::run(avi_test::python() + "make_avi_fixtures.py " + dir->path()));
    std::ifstream in(dir->file("manifest"));
    Fixture f;
    while (in >> f.name >> f.frames >> f.width >> f.height >> f.out_bits >> f.sound_bytes) list.push_back(f);
    AVIFileInit();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::string avi(const std::string &name) { return dir->file(name + ".avi"); }
  // Looks a fixture up by its name in the manifest.
  static const Fixture &fixture(const std::string &name) {
    return *std::find_if(list.begin(), list.end(), [&](const Fixture &f) { return f.name == name; });
  }
  static avi_test::TempDir *dir;
  static std::vector<Fixture> list;
};
avi_test::TempDir *AviFixtures::dir;
std::vector<Fixture> AviFixtures::list;

// Rows are rounded up to 4 bytes, and 8-bit frames carry a 1024-byte palette first: 13 pixels at
// 24 bits give 40-byte rows, so 5 rows make 200 bytes.
size_t frame_bytes(const Fixture &f) {
  size_t stride = (size_t(f.width) * f.out_bits + 31) / 32 * 4;
  return (f.out_bits == 8 ? 1024 : 0) + stride * f.height;
}

// The palette and pixels of a frame the getter handed out, in the layout of the .frames file.
std::vector<uint8_t> picture(const void *dib, const Fixture &f) {
  const auto *h = static_cast<const BITMAPINFOHEADER *>(dib);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, f.width);
  EXPECT_EQ(h->biHeight, f.height);
  EXPECT_EQ(h->biBitCount, f.out_bits);
  EXPECT_EQ(h->biCompression, uint32_t(BI_RGB));
  EXPECT_EQ(h->biClrUsed, f.out_bits == 8 ? 256u : 0u);
  const uint8_t *p = static_cast<const uint8_t *>(dib) + 40;
  // For 8-bit frames the palette right after the header is copied with the pixels, as in the
  // .frames layout.
  return std::vector<uint8_t>(p, p + frame_bytes(f));
}

TEST_F(AviFixtures, FramesEqualWhatTheScriptWroteInAnyOrder) {
  for (const Fixture &f : list) {
    if (!f.frames) continue;
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> expect = slurp(dir->file(f.name + ".frames"));
    ASSERT_EQ(expect.size(), frame_bytes(f) * f.frames);
    PAVISTREAM s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, avi(f.name).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
    EXPECT_EQ(AVIStreamStart(s), 0);
    ASSERT_EQ(AVIStreamLength(s), f.frames);
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<int> order;
    // Forward, then backward, then three random passes' worth, so that sequential steps, reverse
    // steps and seeks are all exercised.
    for (int i = 0; i < f.frames; i++) order.push_back(i);
    for (int i = f.frames - 1; i >= 0; i--) order.push_back(i);
    std::mt19937 rng(7);
    for (int k = 0; k < 3 * f.frames; k++) order.push_back(int(rng() % unsigned(f.frames)));
    for (int i : order) {
      void *dib = AVIStreamGetFrame(g, i);
      ASSERT_NE(dib, nullptr) << "frame " << i;
      std::vector<uint8_t> want(expect.begin() + ptrdiff_t(frame_bytes(f) * i),
                                expect.begin() + ptrdiff_t(frame_bytes(f) * (i + 1)));
      ASSERT_EQ(picture(dib, f), want) << "frame " << i;
    }
    // Positions one past the end and before the start give no frame.
    EXPECT_EQ(AVIStreamGetFrame(g, f.frames), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(g, -1), nullptr);
    EXPECT_EQ(AVIStreamGetFrameClose(g), 0);
    EXPECT_EQ(AVIStreamRelease(s), 0u);
  }
}

TEST_F(AviFixtures, SoundReadsInAnyPiecesEqualTheStream) {
  for (const Fixture &f : list) {
    if (!f.sound_bytes) continue;
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> expect = slurp(dir->file(f.name + ".pcm"));
    PAVISTREAM s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, avi(f.name).c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
    int32_t size = 0;
    WAVEFORMATEX wf{};
    size = sizeof wf;
    ASSERT_EQ(AVIStreamReadFormat(s, AVIStreamStart(s), &wf, &size), 0);
    // 16 bytes is the PCM format without its cbSize field.
    EXPECT_EQ(size, 16);
    EXPECT_EQ(wf.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wf.nBlockAlign, 4);
    ASSERT_EQ(AVIStreamLength(s), f.sound_bytes / 4);
    int32_t bytes = -1, read = -1;
    // A null buffer only reports the size: one sample is 4 bytes.
    ASSERT_EQ(AVIStreamRead(s, 0, 1, nullptr, 0, &bytes, &read), 0);
    EXPECT_EQ(bytes, 4);
    // Pieces of 1, 2, 3, ... samples cross the chunks at every offset.
    std::vector<uint8_t> got;
    int32_t pos = 0, piece = 1;
    for (;;) {
      std::vector<uint8_t> buf(size_t(piece) * 4);
      ASSERT_EQ(AVIStreamRead(s, pos, piece, buf.data(), int32_t(buf.size()), &bytes, &read), 0);
      if (!read) break;
      EXPECT_EQ(bytes, read * 4);
      got.insert(got.end(), buf.begin(), buf.begin() + bytes);
      pos += read;
      // Pieces cycle from 1 to 97 samples and back to 1.
      piece = piece % 97 + 1;
    }
    EXPECT_EQ(got, expect);
    // A buffer too small for one sample reads nothing.
    uint8_t tiny[3];
    // A 3-byte buffer cannot hold one 4-byte sample.
    EXPECT_EQ(AVIStreamRead(s, 0, 1, tiny, 3, &bytes, &read), AVIERR_BUFFERTOOSMALL);
    EXPECT_EQ(read, 0);
    AVIStreamRelease(s);
  }
}

TEST_F(AviFixtures, FrameSizesAndStreamInformation) {
  PAVISTREAM s;
  ASSERT_EQ(AVIStreamOpenFromFileA(&s, avi("pcm").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  AVISTREAMINFOA info;
  ASSERT_EQ(AVIStreamInfoA(s, &info, sizeof info), 0);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.dwRate, 10u);
  EXPECT_EQ(info.dwScale, 1u);
  EXPECT_EQ(info.rcFrame.right, 13);
  EXPECT_EQ(info.rcFrame.bottom, 5);
  int32_t bytes, read;
  ASSERT_EQ(AVIStreamRead(s, 2, 1, nullptr, 0, &bytes, &read), 0);
  EXPECT_EQ(bytes, 40 * 5);  // 13 pixels of 3 bytes padded to 40, five rows
  AVIStreamRelease(s);

  PAVIFILE file;
  AVIFILEINFOA fi;
  ASSERT_EQ(AVIFileOpenA(&file, avi("pcm").c_str(), OF_READ, nullptr), 0);
  ASSERT_EQ(AVIFileInfoA(file, &fi, sizeof fi), 0);
  EXPECT_EQ(fi.dwStreams, 2u);
  EXPECT_EQ(fi.dwRate, 10u);
  EXPECT_EQ(fi.dwScale, 1u);
  EXPECT_EQ(fi.dwWidth, 13u);
  EXPECT_STREQ(fi.szFileType, "AVI");
  AVIFileRelease(file);

  // Without video the file's rate is the sound's sample rate.
  ASSERT_EQ(AVIFileOpenA(&file, avi("pcm_only").c_str(), OF_READ, nullptr), 0);
  ASSERT_EQ(AVIFileInfoA(file, &fi, sizeof fi), 0);
  EXPECT_EQ(fi.dwWidth, 0u);
  EXPECT_EQ(fi.dwHeight, 0u);
  EXPECT_EQ(fi.dwRate, 8000u);
  EXPECT_EQ(fi.dwScale, 1u);
  PAVISTREAM v;
  // A file without video gives no video stream and a null pointer.
  EXPECT_NE(AVIFileGetStream(file, &v, streamtypeVIDEO, 0), 0);
  EXPECT_EQ(v, nullptr);
  AVIFileRelease(file);
}

TEST_F(AviFixtures, PaletteOfTheFormatFollowsTheChanges) {
  PAVISTREAM s;
  ASSERT_EQ(AVIStreamOpenFromFileA(&s, avi("palchange").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  std::vector<uint8_t> expect = slurp(dir->file("palchange.frames"));
  size_t per = frame_bytes(fixture("palchange"));
  // Formats read at positions 0 to 3 must carry the palette of that frame, the first 1024 bytes of
  // its record in the .frames file.
  for (int pos = 0; pos < 4; pos++) {
    std::vector<uint8_t> f(40 + 1024);
    int32_t size = int32_t(f.size());
    ASSERT_EQ(AVIStreamReadFormat(s, pos, f.data(), &size), 0);
    EXPECT_EQ(size, 40 + 1024);
    EXPECT_TRUE(std::equal(f.begin() + 40, f.end(), expect.begin() + ptrdiff_t(per * pos))) << pos;
  }
  AVISTREAMINFOA info;
  AVIStreamInfoA(s, &info, sizeof info);
  EXPECT_EQ(info.dwFormatChangeCount, 2u);
  AVIStreamRelease(s);
}

// Byte position of the stream header's rate and of the bitmap header's compression.
size_t find(const std::vector<uint8_t> &b, const char *tag) {
  // Returns b.size() when the tag is absent.
  return size_t(std::search(b.begin(), b.end(), tag, tag + 4) - b.begin());
}

TEST_F(AviFixtures, DamagedHeadersAreRefused) {
  std::vector<uint8_t> good = slurp(avi("dib24"));
  // Each case overwrites 4 bytes at an offset past a chunk's 8-byte tag and size, together with
  // the open result it expects and whether a getter may open.
  struct Case {
    const char *what;
    size_t offset;
    uint32_t value;
    int32_t open;     // expected result of opening the stream
    bool getter;      // a frame getter opens
  } cases[] = {
      {"rate 0", find(good, "strh") + 8 + 24, 0, AVIERR_BADFORMAT, false},
      {"scale 0", find(good, "strh") + 8 + 20, 0, AVIERR_BADFORMAT, false},
      {"unknown compression", find(good, "strf") + 8 + 16, 0x34363248, 0, false},
      {"width 0", find(good, "strf") + 8 + 4, 0, 0, false},
      {"depth 7", find(good, "strf") + 8 + 14, 0x00010007, 0, false},
      {"huge width", find(good, "strf") + 8 + 4, 0x7FFFFFFF, 0, false},
      {"not RIFF", 0, 0x46464952 ^ 0x20, AVIERR_BADFORMAT, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    // Each case patches a fresh copy of the good file.
    memcpy(&b[c.offset], &c.value, 4);
    spit(dir->file("damaged.avi"), b);
    PAVISTREAM s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, dir->file("damaged.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
              c.open);
    // A refused open must leave the stream pointer null.
    if (c.open) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    // These headers open as a stream, but the getter must refuse them.
    EXPECT_EQ(g != nullptr, c.getter);
    if (g) AVIStreamGetFrameClose(g);
    AVIStreamRelease(s);
  }
}

TEST_F(AviFixtures, CutFilesGiveTheFramesThatAreWhole) {
  // A file cut anywhere opens or fails cleanly; the frames it still has are intact.
  std::vector<uint8_t> good = slurp(avi("pcm"));
  std::vector<uint8_t> expect = slurp(dir->file("pcm.frames"));
  size_t per = frame_bytes(fixture("pcm"));
  spit(dir->file("cut.avi"), good);
  // Cuts from one byte short down to 0 in steps of 7; std::min stops the last step at 0 rather
  // than wrapping. A 100-byte file is cut at 99, 92, ... 1.
  for (size_t cut = good.size() - 1; cut > 0; cut -= std::min<size_t>(cut, 7)) {
    // Each cut is shorter than the last, so the same copy can be truncated again.
    ASSERT_EQ(truncate(dir->file("cut.avi").c_str(), off_t(cut)), 0);
    PAVISTREAM s;
    // A cut file may fail to open; if it opens, every frame it counts must be intact.
    if (AVIStreamOpenFromFileA(&s, dir->file("cut.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) continue;
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < AVIStreamLength(s); i++) {
      void *dib = AVIStreamGetFrame(g, i);
      ASSERT_NE(dib, nullptr) << cut;
      const uint8_t *p = static_cast<const uint8_t *>(dib) + 40;
      EXPECT_TRUE(std::equal(p, p + per, expect.begin() + ptrdiff_t(per * size_t(i)))) << cut;
    }
    AVIStreamGetFrameClose(g);
    AVIStreamRelease(s);
  }
}

}  // namespace
