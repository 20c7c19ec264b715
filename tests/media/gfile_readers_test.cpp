// Every reader kind opens through GFileOpen from a file made at test time, with the record's
// type, sizes, rates, depth and counts: Zuvo movies by our compressor, Vantor movies by the
// test writer, FLIC files by our writer and by hand, AVI files by our writer and by
// mjpegtools, stills by netpbm, ImageMagick and Pillow, and movies appended to a copy of our
// player and to a Windows program file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_video.h"
#include "display/zuvo_pixel.h"
#include "media/image/scaler.h"
#include "media/zuvo/zuvo_input.h"
#include "platform/imagekit/imagekit.h"
#include "media/input/gfile_internal.h"
#include "media/input/program_file.h"
#include "media/output/oflic.h"
#include "media/readers/flic.h"
#include "tests/avi/avi_movie_writer.h"
#include "tests/media/gfile_test_util.h"
#include "tests/media/ppm_util.h"
#include "tests/support/program_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vant_writer.h"
#include "tests/support/zuvo_movie_maker.h"
#include "vantor/vantor.h"

using namespace gfiletest;

namespace {

std::string SourceDir() {
  const char *d = getenv("ZUVO_SOURCE_DIR");
  return d ? d : ".";
}

// The output of a command; empty when it fails.
std::string Output(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  return pclose(p) == 0 ? out : std::string();
}

// A Vantor movie of solid frames (the ring frame, when flags ask for one, among them).
std::vector<uint8_t> VantorMovie(uint32_t width, uint32_t height, uint32_t stored, int32_t rate,
                                 uint32_t flags, const std::array<uint32_t, 7> &tracks = {}) {
  vanttest::Movie m;
  m.width = width;
  m.height = height;
  m.frame_rate = rate;
  m.flags = flags;
  m.track_formats = tracks;
  for (uint32_t k = 0; k < stored; k++) {
    vanttest::Frame f;
    f.runs = {vanttest::Solid(63, uint8_t(k + 1))};
    m.frames.push_back(f);
  }
  return vanttest::WriteMovie(m).file;
}

class GFileReaders : public ::testing::Test {
 protected:
  static zuvotest::TempDir *dir;
  static std::string File(const std::string &leaf) { return dir->file(leaf); }

  static void SetUpTestSuite() {
    dir = new zuvotest::TempDir("gfile_readers");
    // The AVI writer takes its compression from the profile: none, from a profile of our own.
    setenv("XDG_CONFIG_HOME", dir->path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};
zuvotest::TempDir *GFileReaders::dir = nullptr;

TEST_F(GFileReaders, ZuvoMoviesFromOurCompressor) {
  struct Case {
    const char *leaf;
    ZuvoTestMovie movie;
    bool sound, alpha;
  } cases[] = {
      {"plain", {64, 48, 12, 0, 25, 1, 0, {}}, false, false},
      {"tracks", {48, 32, 9, 0, 30000, 1001, 0, {{7, 11025, 16, 2, 40}, {9, 8000, 8, 1, 130}}}, true, false},
      {"alpha", {32, 32, 5, 0, 10, 1, 1000, {}}, false, true},
  };
  for (const Case &c : cases) {
    std::string path = File(std::string(c.leaf) + ".zuv");
    std::string error;
    ASSERT_TRUE(ZuvoMakeTestMovie(path, c.movie, &error)) << error;
    GFilePtr g = Open(File(c.leaf));  // the probe adds the extension
    ASSERT_NE(g, nullptr) << c.leaf;
    EXPECT_EQ(g->name, path);
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_ZUVO));
    EXPECT_STREQ(g->type_name, "Zuvo");
    EXPECT_EQ(g->source_width, c.movie.width);
    EXPECT_EQ(g->source_height, c.movie.height);
    EXPECT_EQ(g->frame_count, c.movie.frames);
    EXPECT_EQ(g->output_frame_count, c.movie.frames);
    EXPECT_EQ(g->source_rate_num, c.movie.rate_num);
    EXPECT_EQ(g->source_rate_den, c.movie.rate_den);
    EXPECT_EQ(g->bits_per_pixel, 32u);
    EXPECT_EQ(g->has_sound, uint32_t(c.sound)) << c.leaf;
    EXPECT_EQ(g->has_alpha, uint32_t(c.alpha)) << c.leaf;
    EXPECT_EQ(g->file_size, zuvotest::ReadFile(path).size());
    ASSERT_NE(g->zuvo, nullptr);
    EXPECT_EQ(g->zuvo->open_track_count, 0u);  // sound is read through extraction, not played
    for (size_t t = 0; t < c.movie.tracks.size(); t++) {
      EXPECT_EQ(g->track_ids[t], c.movie.tracks[t].id);
      EXPECT_EQ(g->track_formats[t], ZuvoTrackFormat(g->zuvo, uint32_t(t)));
      EXPECT_NE(g->track_formats[t], 0u);
    }
    // Reset goes back to frame 1.
    ZuvoFetchFrameData(g->zuvo, 3);
    GFileReset(g.get());
    EXPECT_EQ(g->zuvo->current_frame, 1u) << c.leaf;
  }
}

TEST_F(GFileReaders, VantorMoviesFromTheTestWriter) {
  struct Case {
    const char *leaf;
    uint32_t width, height, stored, flags;
    int32_t rate;
    std::array<uint32_t, 7> tracks;
    uint32_t shown_height, frames, rate_num, rate_den, sound;
  } cases[] = {
      // 66 ms per frame.
      {"plain", 16, 8, 5, 0, 66, {}, 8, 5, 500, 33, 0},
      // Minus the period in 1/100000 s; the ring frame is not counted; a DPCM track.
      {"ring", 32, 16, 7, VANT_FLAG_RING, -4000, {0, 11025 | VANT_FORMAT_COMPRESSED}, 16, 6, 25, 1, 1},
      // No rate: the default.  Interlaced rows are shown twice.
      {"interlaced", 16, 8, 3, VANT_LINE_INTERLACED, 0, {22050}, 16, 3, 15, 1, 1},
  };
  for (const Case &c : cases) {
    std::string path = File(std::string(c.leaf) + ".vrx");
    ASSERT_TRUE(zuvotest::WriteFile(path, VantorMovie(c.width, c.height, c.stored, c.rate, c.flags, c.tracks)));
    GFilePtr g = Open(File(c.leaf));  // the probe adds the extension
    ASSERT_NE(g, nullptr) << c.leaf;
    EXPECT_EQ(g->name, path);
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_VANTOR));
    EXPECT_STREQ(g->type_name, "Vantor");
    EXPECT_EQ(g->source_width, c.width) << c.leaf;
    EXPECT_EQ(g->source_height, c.shown_height) << c.leaf;
    EXPECT_EQ(g->source_pitch, int32_t(c.width)) << c.leaf;
    EXPECT_EQ(g->bits_per_pixel, 8u);
    EXPECT_EQ(g->frame_count, c.frames) << c.leaf;
    EXPECT_EQ(g->output_frame_count, c.frames) << c.leaf;
    EXPECT_EQ(g->source_rate_num, c.rate_num) << c.leaf;
    EXPECT_EQ(g->source_rate_den, c.rate_den) << c.leaf;
    EXPECT_EQ(g->has_sound, c.sound) << c.leaf;
    for (int t = 0; t < 7; t++) EXPECT_EQ(g->track_formats[t], c.tracks[t]) << c.leaf;
    EXPECT_EQ(g->file_size, zuvotest::ReadFile(path).size());
    ASSERT_NE(g->vant, nullptr);
    // Reset goes back to frame 1.
    VantAdvanceFrame(g->vant);
    VantAdvanceFrame(g->vant);
    GFileReset(g.get());
    EXPECT_EQ(g->vant->current_frame, 0u) << c.leaf;
  }
  // A damaged header is no Vantor movie: nothing else takes it either.
  std::vector<uint8_t> bad = VantorMovie(16, 8, 2, 66, 0);
  bad[4] = 7;  // width not a multiple of 4
  ASSERT_TRUE(zuvotest::WriteFile(File("bad.vrx"), bad));
  EXPECT_EQ(Open(File("bad.vrx")), nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + File("bad.vrx")});
}

TEST_F(GFileReaders, FlicFilesFromOurWriterAndByHand) {
  // An FLC by our writer, 38 x 20 at 25 frames a second, of four solid frames 1, 51, 101, 151;
  // named without its extension.
  OFlicFile *w = OLMOFlicCreate(File("anim").c_str(), 38, 20, -4000);
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> palette(768), frame(38 * 20);
  for (uint32_t e = 0; e < 256; e++) palette[3 * e] = uint8_t(e), palette[3 * e + 1] = uint8_t(255 - e);
  for (uint32_t i = 0; i < 4; i++) {
    std::fill(frame.begin(), frame.end(), uint8_t(i * 50 + 1));
    ASSERT_EQ(OLMOFlicPutNext(w, frame.data(), i ? nullptr : palette.data()), 1);
  }
  OLMOFlicClose(w);
  // An FLI of one black frame at speed 5 (in 1/70 s), written from the published layout.
  const uint8_t black_frame[] = {22, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 13, 0};
  std::vector<uint8_t> fli(128 + sizeof black_frame, 0);
  auto put16 = [&](size_t at, uint32_t v) { fli[at] = uint8_t(v), fli[at + 1] = uint8_t(v >> 8); };
  put16(0, uint32_t(fli.size())), put16(4, 0xAF11), put16(6, 1), put16(8, 16), put16(10, 8), put16(12, 8);
  put16(16, 5);
  std::memcpy(&fli[128], black_frame, sizeof black_frame);
  ASSERT_TRUE(zuvotest::WriteFile(File("old.fli"), fli));

  struct Case {
    const char *leaf, *opened;
    uint32_t width, height, pitch, frames, rate_num, rate_den;
  } cases[] = {{"anim", "anim.flc", 38, 20, 40, 4, 25, 1}, {"old.fli", "old.fli", 16, 8, 16, 1, 50000, 3571}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.leaf);
    GFilePtr g = Open(File(c.leaf));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, File(c.opened));
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_FLIC));
    EXPECT_STREQ(g->type_name, "Flic");
    EXPECT_EQ(g->source_width, c.width);
    EXPECT_EQ(g->source_height, c.height);
    EXPECT_EQ(g->source_pitch, int32_t(c.pitch));  // the reader's padded rows
    EXPECT_EQ(g->bits_per_pixel, 8u);
    EXPECT_EQ(g->frame_count, c.frames);
    EXPECT_EQ(g->source_rate_num, c.rate_num);
    EXPECT_EQ(g->source_rate_den, c.rate_den);
    EXPECT_EQ(g->has_sound, 0u);
    EXPECT_NE(g->flic, nullptr);
  }

  // The colour of output frames in true colour: frame k is solid index 50k + 1.
  auto colour = [&](uint32_t k) { return uint32_t(255 - (50 * k + 1)) << 8 | uint32_t(50 * k + 1) << 16; };
  auto first_pixel = [](const GFilePtr &g) {
    uint32_t p;
    std::memcpy(&p, g->output, 4);
    return p;
  };
  // Reset starts over at frame 1, after a frame of the middle and after the last (which
  // leaves the reader at its end).
  GFilePtr g = Open(File("anim"));
  ASSERT_NE(g, nullptr);
  for (uint32_t reads : {2u, 4u}) {
    for (uint32_t k = 0; k < reads; k++) {
      ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
      EXPECT_EQ(first_pixel(g), colour(k)) << "frame " << k;
    }
    GFileReset(g.get());
  }
  ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(first_pixel(g), colour(0));
  // A range from frame 3 skips two frames on the first read, and again after a reset.
  Args a;
  a.first = 3;
  g = Open(File("anim"), a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->output_frame_count, 2u);
  for (int pass = 0; pass < 2; pass++) {
    Log().clear();
    ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
    EXPECT_EQ(first_pixel(g), colour(2));
    EXPECT_EQ(Texts(OLM_MESSAGE_FIRST), std::vector<std::string>{"Skipping frame 1..."});
    ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
    EXPECT_EQ(first_pixel(g), colour(3));
    GFileReset(g.get());
  }
}

TEST_F(GFileReaders, AviFilesFromOurWriter) {
  struct Case {
    const char *leaf;
    avi_test::MovieSpec spec;
    uint32_t depth;
  } cases[] = {
      {"rgb.avi", {16, 8, 24, 10, 15, 1, 0}, 24},
      {"pal.avi", {12, 6, 8, 4, 30000, 1001, 0}, 8},
      {"sound.avi", {16, 8, 32, 5, 25, 1, 22050}, 32},
  };
  for (const Case &c : cases) {
    bool compressed = false;
    auto frame = [&](uint32_t i, avi_test::MovieFrame *f) {
      f->pixels.assign(size_t(avi_test::row_bytes(c.spec.width, c.spec.bits)) * c.spec.height, uint8_t(i * 9));
      f->palette.assign(1024, 0x40);
    };
    ASSERT_GE(avi_test::write_movie(File(c.leaf), c.spec, frame, [](uint64_t k) { return uint8_t(k); },
                                    &compressed),
              0)
        << c.leaf;
    GFilePtr g = Open(File(c.leaf));
    ASSERT_NE(g, nullptr) << c.leaf;
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_AVI));
    EXPECT_STREQ(g->type_name, "AVI");
    EXPECT_EQ(g->source_width, c.spec.width) << c.leaf;
    EXPECT_EQ(g->source_height, c.spec.height) << c.leaf;
    EXPECT_EQ(g->bits_per_pixel, c.depth) << c.leaf;
    EXPECT_EQ(g->frame_count, c.spec.frames) << c.leaf;
    EXPECT_EQ(g->source_rate_num, c.spec.rate) << c.leaf;
    EXPECT_EQ(g->source_rate_den, c.spec.scale) << c.leaf;
    EXPECT_EQ(g->has_sound, uint32_t(c.spec.sound_rate != 0)) << c.leaf;
    EXPECT_EQ(g->avi_start, 0);
    ASSERT_NE(g->avi_frame, nullptr);
    EXPECT_EQ(g->avi_frame->biWidth, int32_t(c.spec.width));
  }
  // A name without its extension finds the .avi (after the probes before it found nothing).
  GFilePtr g = Open(File("rgb"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, File("rgb.avi"));
}

TEST_F(GFileReaders, AviFileFromMjpegtools) {
  std::string line = Output("/usr/bin/python3 " + SourceDir() + "/tests/avi/mjpeg_tools.py make " + dir->path());
  unsigned n = 0, w = 0, h = 0;
  ASSERT_EQ(sscanf(line.c_str(), "%u %u %u", &n, &w, &h), 3) << line;
  GFilePtr g = Open(File("lav.avi"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_AVI));
  EXPECT_EQ(g->source_width, w);
  EXPECT_EQ(g->source_height, h);
  EXPECT_EQ(g->frame_count, n);
  EXPECT_EQ(g->bits_per_pixel, 24u);
  EXPECT_EQ(g->source_rate_num, 25u);
  EXPECT_EQ(g->source_rate_den, 1u);
  EXPECT_EQ(g->has_sound, 1u);
}

TEST_F(GFileReaders, StillsFromStandardTools) {
  ASSERT_EQ(std::system(("/usr/bin/python3 " + SourceDir() + "/tests/media/make_gfile_stills.py " + dir->path())
                            .c_str()),
            0);
  struct Case {
    const char *name;  // as given
    uint32_t flags;
    const char *opened;  // the record's name; null: does not open
    uint32_t type;
    const char *type_name;
    uint32_t w, h, depth, alpha;
    const char *picture = nullptr;  // the PPM that its frame shows, when the test looks
  } cases[] = {
      {"netpbm.bmp", 0, "netpbm.bmp", GFILE_TYPE_BMP, "BMP still image", 40, 24, 24, 0},
      {"pillow8.bmp", 0, "pillow8.bmp", GFILE_TYPE_BMP, "BMP still image", 40, 24, 8, 0},
      {"netpbm.pcx", 0, "netpbm.pcx", GFILE_TYPE_PCX, "PCX still image", 40, 24, 24, 0},
      {"magick.tga", 0, "magick.tga", GFILE_TYPE_TGA, "TGA still image", 40, 24, 24, 0},
      {"alpha.tga", 0, "alpha.tga", GFILE_TYPE_TGA, "TGA still image", 40, 24, 24, 1},
      {"greyalpha.tga", 0, "greyalpha.tga", GFILE_TYPE_TGA, "TGA still image", 40, 24, 24, 1, "grey.ppm"},
      {"greyalpha.tga", GFILE_ALPHA, "greyalpha.tga", GFILE_TYPE_TGA, "TGA still image", 40, 24, 24, 1, "grey.ppm"},
      {"netpbm.png", 0, "netpbm.png", GFILE_TYPE_PNG, "PNG still image", 40, 24, 24, 0},
      {"grey.png", 0, "grey.png", GFILE_TYPE_PNG, "PNG still image", 40, 24, 8, 0},
      {"alpha.png", GFILE_ALPHA, "alpha.png", GFILE_TYPE_PNG, "PNG still image", 40, 24, 24, 0},
      {"netpbm.tif", 0, "netpbm.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 0},
      {"alpha.tif", 0, "alpha.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 1},
      {"turned.tif", 0, "turned.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 0, "src.ppm"},
      {"grey12.tif", 0, "grey12.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 0, "grey.ppm"},
      {"greyfloat.tif", 0, "greyfloat.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 0, "grey.ppm"},
      {"lab.tif", 0, "lab.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 0},
      {"netpbm.jpg", 0, "netpbm.jpg", GFILE_TYPE_JPEG, "JPEG still image", 40, 24, 24, 0},
      {"progressive.jpg", 0, "progressive.jpg", GFILE_TYPE_JPEG, "JPEG still image", 40, 24, 24, 0},
      {"grey.jpg", 0, "grey.jpg", GFILE_TYPE_JPEG, "JPEG still image", 40, 24, 8, 0},
      {"magick.gif", 0, "magick.gif", GFILE_TYPE_GIF, "GIF still image", 40, 24, 8, 0},
      // Named without their extension, also with alpha wanted (the QuickTime probe comes first).
      {"photo", GFILE_ALPHA, "photo.png", GFILE_TYPE_PNG, "PNG still image", 40, 24, 24, 0},
      {"scan", 0, "scan.tif", GFILE_TYPE_TIFF, "TIF still image", 40, 24, 24, 0},
      {"shot", 0, "shot.jpg", GFILE_TYPE_JPEG, "JPEG still image", 40, 24, 24, 0},
      // JPEG limits: 1,500,000 bytes, 4096 wide, never a movie's name.  PNG: 4096 wide.
      {"big.jpg", 0, nullptr, 0, nullptr, 0, 0, 0, 0},
      {"wide.jpg", 0, nullptr, 0, nullptr, 0, 0, 0, 0},
      {"x.mov", 0, nullptr, 0, nullptr, 0, 0, 0, 0},
      {"wide.png", 0, nullptr, 0, nullptr, 0, 0, 0, 0},
      // A TIFF kind that is not read is refused at the open, not read as a black frame.
      {"cmyk16.tif", 0, nullptr, 0, nullptr, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Args a;
    a.flags = c.flags;
    GFilePtr g = Open(File(c.name), a);
    if (!c.opened) {
      EXPECT_EQ(g, nullptr) << c.name;
      EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + File(c.name)});
      continue;
    }
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(g->name, File(c.opened));
    EXPECT_EQ(g->type, c.type) << c.name;
    EXPECT_STREQ(g->type_name, c.type_name);
    EXPECT_EQ(g->source_width, c.w) << c.name;
    EXPECT_EQ(g->source_height, c.h) << c.name;
    EXPECT_EQ(g->bits_per_pixel, c.depth) << c.name;
    EXPECT_EQ(g->has_alpha, c.alpha) << c.name;
    EXPECT_EQ(g->alpha_loader != nullptr, c.alpha != 0) << c.name;
    EXPECT_NE(g->still_loader, nullptr);
    EXPECT_EQ(g->frame_count, 1u);
    EXPECT_EQ(g->source_rate_num, 15u);
    EXPECT_EQ(g->source_rate_den, 1u);
    EXPECT_EQ(g->images[0], &g->image);
    EXPECT_EQ(g->images[1], &g->alpha_image);
    // Every still reads its frame without a crash warning (given once a process) or notice.
    ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1) << c.name;
    EXPECT_EQ(Texts(OLM_MESSAGE_WARNING), std::vector<std::string>{}) << c.name;
    for (const std::string &text : Texts(OLM_MESSAGE_NOTICE))
      EXPECT_EQ(text.find("Crash"), std::string::npos) << c.name << ": " << text;
    if (!c.picture) continue;
    uint32_t pw = 0, ph = 0;
    std::vector<uint8_t> rgb = ReadPpm(File(c.picture), &pw, &ph);
    ASSERT_EQ(pw, c.w);
    ASSERT_EQ(ph, c.h);
    int wrong = 0;
    for (uint32_t i = 0; i < pw * ph; ++i) {
      const uint8_t *p = g->output + size_t(i / pw) * g->output_pitch + 4 * size_t(i % pw);
      wrong += p[2] != rgb[3 * i] || p[1] != rgb[3 * i + 1] || p[0] != rgb[3 * i + 2];
      wrong += (c.flags & GFILE_ALPHA) && c.alpha && p[3] != 128;  // the stills' alpha
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST_F(GFileReaders, SoundOnlyInputsFromSox) {
  struct Case {
    const char *made, *given;
    const char *sox;  // format and length
    uint32_t frames;  // 15 a second, and one more
  } cases[] = {
      {"tone.wav", "tone.wav", "-r 8000 -c 1 -b 16", 31},      // 2 s of 16 000 bytes a second
      {"stereo.wav", "stereo", "-r 11025 -c 2 -b 8", 31},     // found by the WAVE header check
  };
  for (const Case &c : cases) {
    ASSERT_EQ(std::system(("sox -n " + std::string(c.sox) + " " + File(c.made) + " synth 2 sine 440 2>/dev/null").c_str()), 0);
    GFilePtr g = Open(File(c.given));
    ASSERT_NE(g, nullptr) << c.given;
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_SOUND));
    EXPECT_STREQ(g->type_name, "Sound-only");
    EXPECT_EQ(g->name, File(c.made));
    EXPECT_EQ(g->frame_count, c.frames) << c.given;
    EXPECT_EQ(g->source_width, 4u);
    EXPECT_EQ(g->source_height, 4u);
    EXPECT_EQ(g->has_sound, 1u);
    EXPECT_EQ(g->source_rate_num, 15u);
    // Its frames are black.
    ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
    for (uint32_t i = 0; i < 4 * 4; ++i) EXPECT_EQ(g->output[(i / 4) * g->output_pitch + (i % 4) * 4], 0);
  }
}

using Picture = std::vector<uint32_t>;  // top-down blue, green, red, 0 pixels

uint32_t Fetch32(const uint8_t *row, int32_t x) {
  uint32_t p;
  std::memcpy(&p, row + 4 * size_t(x), 4);
  return p;
}

// Reads every output frame of name in true colour and 8-bit output, unscaled and halved, and
// checks them against the pictures: the same pixels, the cubic resampler's pixels, and palette
// entries of least error by the colour cache's measure.
void ExpectFrames(const std::string &name, const std::vector<Picture> &pictures, uint32_t w, uint32_t h) {
  const uint16_t *sq = GFileSquares();
  for (int mode = 0; mode < 4; ++mode) {
    const bool eight = mode >= 2, halved = mode & 1;
    const uint32_t ow = halved ? w / 2 : w, oh = halved ? h / 2 : h;
    Args a;
    a.flags = eight ? 1 : 0;
    a.dither = 2;
    if (halved) a.width = int32_t(ow), a.height = int32_t(oh);
    GFilePtr g = Open(name, a);
    ASSERT_NE(g, nullptr) << name;
    ASSERT_EQ(g->frame_count, pictures.size()) << name;
    Scaler *s = halved ? ScalerOpen(SCALER_CUBIC, int32_t(ow), int32_t(oh), int32_t(w), int32_t(h)) : nullptr;
    for (size_t k = 0; k < pictures.size(); ++k) {
      ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1) << name;
      Picture want = pictures[k];
      if (s) {
        Picture scaled(size_t(ow) * oh);
        ScalerApply(s, reinterpret_cast<uint8_t *>(scaled.data()), ptrdiff_t(ow) * 4,
                    reinterpret_cast<const uint8_t *>(pictures[k].data()), ptrdiff_t(w) * 4, Fetch32);
        want = scaled;
      }
      for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x) {
          const uint32_t c = want[size_t(y) * ow + x];
          if (!eight) {
            uint32_t got;
            std::memcpy(&got, g->output + size_t(y) * g->output_pitch + 4 * x, 4);
            ASSERT_EQ(got, c) << name << " mode " << mode << " frame " << k << " at " << x << "," << y;
            continue;
          }
          auto cost = [&](uint32_t e) {
            const uint8_t *p = g->output_palette + 3 * e;
            return sq[(c >> 18 & 63) * 64 + p[0] / 4] + sq[(c >> 10 & 63) * 64 + p[1] / 4] + sq[(c >> 2 & 63) * 64 + p[2] / 4];
          };
          uint32_t least = UINT32_MAX;
          for (uint32_t e = 0; e < 256; ++e) least = std::min<uint32_t>(least, cost(e));
          ASSERT_EQ(cost(g->output[size_t(y) * g->output_pitch + x]), least)
              << name << " mode " << mode << " frame " << k << " at " << x << "," << y;
        }
    }
    EXPECT_TRUE(g->finished);
    ScalerClose(s);
  }
}

uint32_t Paint(uint32_t x, uint32_t y, uint32_t k) {
  return (x * 12 + k) % 256 | (y * 20 % 256) << 8 | ((x + y) * 7 + k * 30) % 256 << 16;
}

TEST_F(GFileReaders, FramesThroughGFileGet) {
  const uint32_t w = 20, h = 12;
  std::vector<Picture> pictures(3, Picture(w * h));
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) pictures[k][y * w + x] = Paint(x, y, k);
  // A numbered sequence of Targa stills written by the image kit.
  for (uint32_t k = 0; k < 3; ++k) {
    imagedesc image{};
    ASSERT_EQ(allocimage(&image, int32_t(w), int32_t(h), 24), IMAGEKIT_OK);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t *p = image.pixels + size_t(h - 1 - y) * image.rowbytes + 3 * x;
        const uint32_t c = Paint(x, y, k);
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
      }
    ASSERT_EQ(savetga(File("seq00" + std::to_string(k + 1) + ".tga").c_str(), &image, 0), IMAGEKIT_OK);
    freeimage(&image);
  }
  ExpectFrames(File("seq???.tga*1-3"), pictures, w, h);
  // An AVI file of 24-bit frames by our writer.
  avi_test::MovieSpec spec{w, h, 24, 3, 15, 1, 0};
  bool compressed = false;
  ASSERT_GE(avi_test::write_movie(File("frames.avi"), spec,
                                  [&](uint32_t k, avi_test::MovieFrame *f) {
                                    const uint32_t row = avi_test::row_bytes(w, 24);
                                    f->pixels.assign(size_t(row) * h, 0);
                                    for (uint32_t y = 0; y < h; ++y)
                                      for (uint32_t x = 0; x < w; ++x) {
                                        uint8_t *p = &f->pixels[size_t(h - 1 - y) * row + 3 * x];
                                        const uint32_t c = Paint(x, y, k);
                                        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
                                      }
                                  },
                                  [](uint64_t) { return uint8_t(0); }, &compressed),
            0);
  ASSERT_FALSE(compressed);
  ExpectFrames(File("frames.avi"), pictures, w, h);
  // An FLC by our writer, 22 wide (rows padded to 24), with a new palette in every frame.
  {
    const uint32_t fw = 22;
    OFlicFile *flc = OLMOFlicCreate(File("frames.flc").c_str(), int32_t(fw), int32_t(h), -6667);
    ASSERT_NE(flc, nullptr);
    std::vector<Picture> want(3, Picture(fw * h));
    for (uint32_t k = 0; k < 3; ++k) {
      std::vector<uint8_t> index(fw * h), rgb(768);
      for (uint32_t e = 0; e < 256; ++e)
        rgb[3 * e] = uint8_t(e), rgb[3 * e + 1] = uint8_t(e * 3 + k * 40), rgb[3 * e + 2] = uint8_t(255 - e);
      for (uint32_t i = 0; i < fw * h; ++i) {
        index[i] = uint8_t((i % fw) * 7 + (i / fw) * 3 + k * 11);
        const uint8_t *c = &rgb[3 * index[i]];
        want[k][i] = uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16;
      }
      ASSERT_EQ(OLMOFlicPutNext(flc, index.data(), rgb.data()), 1);
    }
    OLMOFlicClose(flc);
    ExpectFrames(File("frames.flc"), want, fw, h);
  }
  // A Zuvo movie by our compressor, against its frames decoded here (alpha cleared).
  ZuvoTestMovie movie;
  movie.width = 32, movie.height = 16, movie.frames = 4;
  ASSERT_TRUE(ZuvoMakeTestMovie(File("frames.zuv"), movie));
  ZuvoSelectSoundTracks(0, nullptr);
  ZuvoVideo *v = ZuvoOpen(File("frames.zuv").c_str(), ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS);
  ASSERT_NE(v, nullptr);
  std::vector<Picture> decoded;
  for (uint32_t k = 0; k < movie.frames; ++k) {
    Picture p(32 * 16);
    ZuvoDecodeFrame(v);
    ZuvoConvertFrame(v, reinterpret_cast<uint8_t *>(p.data()), 32 * 4, 16, 0, 0,
                     ZUVO_PIXEL_BGRA32 | ZUVO_CONV_NEVER_SKIP | ZUVO_CONV_WHOLE_RECT);
    for (uint32_t &px : p) px &= 0xFFFFFF;
    decoded.push_back(p);
    ZuvoAdvanceFrame(v);
  }
  ZuvoClose(v);
  ExpectFrames(File("frames.zuv"), decoded, 32, 16);
}

class GFileAppended : public GFileReaders {
 protected:
  static std::vector<uint8_t> Movie() {
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
      ZuvoTestMovie m;
      m.frames = 6;
      m.tracks = {{3, 11025, 16, 1, 40}};
      EXPECT_TRUE(ZuvoMakeTestMovie(File("appended.zuv"), m));
      bytes = zuvotest::ReadFile(File("appended.zuv"));
    }
    return bytes;
  }
  static void Append(std::vector<uint8_t> *program, const std::string &path) {
    std::vector<uint8_t> movie = Movie();
    program->insert(program->end(), movie.begin(), movie.end());
    ASSERT_TRUE(zuvotest::WriteFile(path, *program));
  }
  static void ExpectMovie(const GFilePtr &g, uint64_t offset, const std::string &path) {
    ASSERT_NE(g, nullptr) << path;
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_ZUVO));
    EXPECT_EQ(g->movie_offset, offset);
    EXPECT_GE(g->program_file, 0);
    EXPECT_EQ(g->name, path);
    EXPECT_EQ(g->frame_count, 6u);
    EXPECT_EQ(g->source_width, 48u);
    EXPECT_EQ(g->has_sound, 1u);
    EXPECT_EQ(g->track_ids[0], 3u);
    EXPECT_EQ(g->file_size, offset + Movie().size());
  }
};

TEST_F(GFileAppended, ACopyOfOurPlayer) {
  std::vector<uint8_t> program = zuvotest::ReadFile(ZUVOPLAY_PATH);
  uint64_t offset = 0, size = 0;
  ASSERT_TRUE(ElfSection(program, ".zuvo_cmdline", &offset, &size));
  std::string text = ":" + std::to_string(program.size());
  std::memcpy(program.data() + offset, text.data(), text.size());
  uint64_t movie_at = program.size();
  for (const char *leaf : {"zuvoplay-with-movie", "saver.scr"}) {
    std::vector<uint8_t> copy = program;
    Append(&copy, File(leaf));
    GFilePtr g = Open(File(leaf));
    ExpectMovie(g, movie_at, File(leaf));
    GFileReset(g.get());
    EXPECT_EQ(g->zuvo->current_frame, 1u);
  }
  // A Vantor movie appended is tried first.
  std::vector<uint8_t> copy = program;
  std::vector<uint8_t> movie = VantorMovie(24, 12, 4, 40, 0);
  copy.insert(copy.end(), movie.begin(), movie.end());
  ASSERT_TRUE(zuvotest::WriteFile(File("vantor-player"), copy));
  GFilePtr g = Open(File("vantor-player"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_VANTOR));
  EXPECT_EQ(g->movie_offset, movie_at);
  EXPECT_EQ(g->name, File("vantor-player"));
  EXPECT_EQ(g->source_width, 24u);
  EXPECT_EQ(g->frame_count, 4u);
  EXPECT_EQ(g->source_rate_num, 25u);
  EXPECT_EQ(g->file_size, copy.size());
  ASSERT_NE(g->vant, nullptr);
  VantAdvanceFrame(g->vant);
  GFileReset(g.get());
  EXPECT_EQ(g->vant->current_frame, 0u);
  // The player as built carries no offset: it is no input.
  EXPECT_EQ(Open(ZUVOPLAY_PATH), nullptr);
}

TEST_F(GFileAppended, AWindowsProgramFileWithAStringTable) {
  auto offset_text = [](uint64_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, ":%010llu", static_cast<unsigned long long>(v));
    return std::u16string(buf, buf + std::strlen(buf));
  };
  struct Case {
    const char *leaf;
    bool wide, block2, block1, colon_in_block2, opens;
  } cases[] = {
      {"player.exe", false, true, false, true, true},
      {"player64.EXE", true, true, false, true, true},
      {"only1.exe", false, false, true, false, true},   // no block 2: block 1
      {"nocolon.exe", false, true, true, false, false}, // block 2 without an offset: no input
      {"program", false, true, false, true, true},      // known by its content
      {"bare.exe", false, false, false, false, false},  // no string table
  };
  for (const Case &c : cases) {
    auto build = [&](uint64_t at) {
      std::map<uint32_t, std::vector<std::u16string>> blocks;
      if (c.block2) blocks[2] = {u"~~~", c.colon_in_block2 ? u"x" + offset_text(at) + u"~~" : u"no offset"};
      if (c.block1) blocks[1] = {offset_text(at)};
      return PeProgram(blocks, c.wide);
    };
    uint64_t at = build(0).size();
    std::vector<uint8_t> program = build(at);
    ASSERT_EQ(program.size(), at);
    Append(&program, File(c.leaf));
    GFilePtr g = Open(File(c.leaf));
    if (c.opens) {
      ExpectMovie(g, at, File(c.leaf));
    } else {
      EXPECT_EQ(g, nullptr) << c.leaf;
      EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + File(c.leaf)});
    }
  }
}

// An ELF64 file of three sections (none, the names, ".zuvo_cmdline" holding ":4242") with the
// section table, the names and the text at the offsets given.
std::vector<uint8_t> PlacedElf(uint64_t table_at, uint64_t names_at, uint64_t text_at) {
  std::vector<uint8_t> f(std::max({table_at + 3 * 64, names_at + 16, text_at + 512}), 0);
  const auto put = [&f](uint64_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  std::memcpy(f.data(), "\x7f" "ELF\x02\x01", 6);
  put(0x28, table_at, 8);
  put(0x3A, 64, 2);
  put(0x3C, 3, 2);
  put(0x3E, 1, 2);
  std::memcpy(f.data() + names_at, "\0.zuvo_cmdline", 15);
  std::memcpy(f.data() + text_at, "x:4242", 6);
  put(table_at + 64 + 0x18, names_at, 8);
  put(table_at + 64 + 0x20, 16, 8);
  put(table_at + 128, 1, 4);
  put(table_at + 128 + 0x18, text_at, 8);
  put(table_at + 128 + 0x20, 512, 8);
  return f;
}

// The descriptor's reads go through a block of their own: every cut of a program file must
// give what reading the same bytes from memory gives, wherever the reads and the block's
// edges fall.
TEST_F(GFileAppended, ProgramFileOffsetsReadFromADescriptorAgreeWithMemory) {
  std::vector<uint8_t> player = zuvotest::ReadFile(ZUVOPLAY_PATH);
  uint64_t section = 0, section_size = 0;
  ASSERT_TRUE(ElfSection(player, ".zuvo_cmdline", &section, &section_size));
  const std::string text = ":" + std::to_string(player.size());
  std::memcpy(player.data() + section, text.data(), text.size());
  const auto from_memory = [](void *source, uint64_t pos, void *buffer, uint32_t count) {
    std::memcpy(buffer, static_cast<const std::vector<uint8_t> *>(source)->data() + pos, count);
    return 1;
  };
  struct Program {
    std::vector<uint8_t> bytes;
    uint64_t offset;  // what the whole file gives
  };
  const std::vector<Program> programs = {
      {player, player.size()},
      {PeProgram({{2, {u"~~~", u"x:4242~~"}}}, true), 4242},
      // section entries, names and text across the ends of 4 KB blocks
      {PlacedElf(4096 - 100, 2 * 4096 - 5, 3 * 4096 - 200), 4242},
      {PlacedElf(3 * 4096 - 60, 4096 - 8, 2 * 4096 - 3), 4242},
  };
  const std::string path = File("cut-program");
  for (const Program &p : programs) {
    std::vector<uint64_t> cuts;
    for (uint64_t k = 0; k <= 64; ++k) cuts.push_back(p.bytes.size() * k / 64);
    for (uint64_t n = 1; n <= 8; ++n) cuts.push_back(p.bytes.size() - n);
    for (uint64_t cut : cuts) {
      const std::vector<uint8_t> bytes(p.bytes.begin(), p.bytes.begin() + long(cut));
      ASSERT_TRUE(zuvotest::WriteFile(path, bytes));
      uint64_t want = 0, got = 0;
      const int want_found = ProgramFileMovieOffset(from_memory, const_cast<std::vector<uint8_t> *>(&bytes),
                                                    bytes.size(), &want);
      const int fd = open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(ProgramFileMovieOffsetFd(fd, &got), want_found) << cut;
      EXPECT_EQ(got, want) << cut;
      close(fd);
      if (cut == p.bytes.size()) {
        EXPECT_TRUE(want_found);
        EXPECT_EQ(want, p.offset);
      }
    }
  }
}

}  // namespace
