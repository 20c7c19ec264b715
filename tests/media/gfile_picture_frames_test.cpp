// Picture inputs whose frames are decoded straight into the 32-bit output (JPEG and PNG still
// sequences, lists of stills, Motion JPEG AVI files): every output frame is the picture that
// the still-image kit or the AVI frame getter gives for the source frame shown, at its place in
// the window, black around it and with every fourth byte 0; a frame that does not load leaves
// the one shown before it, also at other rates, with frames dropped between them (decoded, and
// not into the output), between frames that a filter changes, after members of other sizes
// and after a rewind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/avi/avi.h"
#include "platform/imagekit/imagekit.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/temp_dir.h"

using namespace gfiletest;

namespace {

// Blue, green, red rows from the top; empty for a frame that does not load.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;
};

Picture FromRows(int32_t w, int32_t h, const uint8_t *bottom_row, int64_t up) {
  Picture p{w, h, {}};
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t *row = bottom_row + int64_t(y) * up;
    p.bgr.insert(p.bgr.end(), row, row + 3 * size_t(w));
  }
  return p;
}

// A still as the kit loads it into a 24-bit image.
template <typename Info>
Picture Still(const std::string &path, int (*info_of)(const char *, Info *), int (*load)(const char *, imagedesc *),
              int32_t Info::*width, int32_t Info::*height) {
  Info info{};
  imagedesc image;
  if (info_of(path.c_str(), &info) != IMAGEKIT_OK || allocimage(&image, info.*width, info.*height, 24) != IMAGEKIT_OK)
    return {};
  Picture p;
  if (load(path.c_str(), &image) == IMAGEKIT_OK)
    p = FromRows(info.*width, info.*height, image.pixels, int64_t(image.rowbytes));
  freeimage(&image);
  return p;
}

Picture StillOf(const std::string &path) {
  if (path.ends_with(".jpg")) return Still(path, jpeginfo, loadjpg, &jpeginfodata::width, &jpeginfodata::height);
  if (path.ends_with(".png")) return Still(path, pnginfo, loadpng, &pnginfodata::width, &pnginfodata::height);
  return Still(path, bmpinfo, loadbmp, &BITMAPINFOHEADER::biWidth, &BITMAPINFOHEADER::biHeight);
}

// Each frame of a movie as the frame getter gives it.
std::vector<Picture> MovieFrames(const std::string &path) {
  std::vector<Picture> out;
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) return out;
  PGETFRAME getter = AVIStreamGetFrameOpen(s, nullptr);
  for (int32_t i = 0; getter && i < AVIStreamLength(s); ++i) {
    const auto *h = static_cast<const BITMAPINFOHEADER *>(AVIStreamGetFrame(getter, i));
    out.push_back(h ? FromRows(h->biWidth, h->biHeight, reinterpret_cast<const uint8_t *>(h) + h->biSize,
                               (int64_t(h->biWidth) * 3 + 3) / 4 * 4)
                    : Picture{});
  }
  if (getter) AVIStreamGetFrameClose(getter);
  AVIStreamRelease(s);
  return out;
}

// The output frame that shows p where the record places its frame.
std::vector<uint8_t> Shown(const GFile *g, const Picture &p) {
  std::vector<uint8_t> out(size_t(g->output_pitch) * g->window_height, 0);
  for (uint32_t y = 0; y < g->visible_height; ++y)
    for (uint32_t x = 0; x < g->visible_width; ++x)
      std::memcpy(&out[size_t(y - g->top_margin) * g->output_pitch + 4 * size_t(x - g->left_margin)],
                  &p.bgr[3 * (size_t(g->crop_y + y) * size_t(p.width) + g->crop_x + x)], 3);
  return out;
}

struct Input {
  const char *name;
  std::vector<Picture> pictures;  // of the source frames in turn
};

struct Setting {
  const char *name;
  Args args;
  uint32_t repeats;       // output frames a source frame (of a movie: stills of a list keep their own rate)
  int32_t filtered = -1;  // an output frame read with a filter (not compared)
  uint32_t step = 1;      // source frames an output frame (those between are dropped)
};

class GFilePictureFrames : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(getenv("ZUVO_SOURCE_DIR") ? getenv("ZUVO_SOURCE_DIR") : ".") +
                           "/tests/media/make_picture_inputs.py " + dir.path())
                              .c_str()),
              0);
  }
  std::vector<Picture> Stills(const std::vector<std::string> &leaves) {
    std::vector<Picture> out;
    for (const std::string &leaf : leaves) out.push_back(StillOf(dir.file(leaf)));
    return out;
  }
  zuvotest::TempDir dir{"gfile_picture_frames"};
};

TEST_F(GFilePictureFrames, EveryFrameIsItsPictureInTheWindow) {
  const Input inputs[] = {
      {"c??.jpg*1-5", Stills({"c01.jpg", "c02.jpg", "c03.jpg", "c04.jpg", "c05.jpg"})},
      {"p??.png*1-5", Stills({"p01.png", "p02.png", "p03.png", "p04.png", "p05.png"})},
      {"mixed.lst", Stills({"m1.jpg", "m2.png", "m3.jpg", "m4.jpg", "m5.bmp", "m6.png"})},
      {"movie.avi", MovieFrames(dir.file("movie.avi"))},
  };
  ASSERT_TRUE(inputs[0].pictures[2].bgr.empty());  // the cut still does not load
  ASSERT_EQ(inputs[3].pictures.size(), 7u);
  Setting settings[7];
  settings[0] = {"as it is", {}, 1};
  settings[1] = {"in a larger window", {}, 1};
  settings[1].args.window_width = 40, settings[1].args.window_height = 30;
  settings[1].args.x = -5, settings[1].args.y = -7;
  settings[2] = {"cropped", {}, 1};
  settings[2].args.window_width = 20, settings[2].args.window_height = 12;
  settings[2].args.x = 3, settings[2].args.y = 2;
  settings[3] = {"each frame twice", {}, 2};
  settings[3].args.playback_num = 10, settings[3].args.playback_den = 1;
  settings[3].args.output_num = 20, settings[3].args.output_den = 1;
  settings[4] = {"one frame brightened", {}, 1, 3};
  settings[5] = {"every other frame dropped", {}, 1, -1, 2};
  settings[5].args.playback_num = 20, settings[5].args.playback_den = 1;
  settings[5].args.output_num = 10, settings[5].args.output_den = 1;
  settings[6] = {"two of three frames dropped", settings[5].args, 1, -1, 3};
  settings[6].args.playback_num = 30;
  for (const Input &in : inputs)
    for (const Setting &s : settings) {
      SCOPED_TRACE(std::string(in.name) + ", " + s.name);
      if (s.repeats > 1 && !std::string(in.name).ends_with(".avi")) continue;
      GFilePtr g = Open(dir.file(in.name), s.args);
      ASSERT_NE(g, nullptr);
      const uint32_t frames = uint32_t(in.pictures.size()) * s.repeats / s.step;
      ASSERT_EQ(g->output_frame_count, frames);
      const Picture *shown = nullptr;
      bool straight = false;
      for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, int32_t(i) == s.filtered ? 90 : 100, 1.0f, 0), 1);
        const Picture &p = in.pictures[i / s.repeats * s.step];
        // A frame that does not load leaves the one shown before it (after the filtered frame:
        // that), also when one was dropped between them.
        shown = int32_t(i) == s.filtered ? nullptr : !p.bgr.empty() ? &p : shown;
        straight |= g->line_depth == 32 && g->source_pitch == int32_t(g->output_pitch);
        if (!shown) continue;
        ASSERT_TRUE(std::memcmp(g->output, Shown(g.get(), *shown).data(), size_t(g->output_pitch) * g->window_height) == 0)
            << "output frame " << i;
      }
      if (s.args.x <= 0 && frames > 1) {  // the first frame comes before the output
        EXPECT_TRUE(straight) << "no frame was decoded into the output";
      }
      GFileReset(g.get());
      ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
      EXPECT_TRUE(std::memcmp(g->output, Shown(g.get(), in.pictures[0]).data(), size_t(g->output_pitch) * g->window_height) == 0)
          << "after the rewind";
    }
}

}  // namespace
