// Opening a generic input: the probe order and its failures, the record's set-up from the
// arguments, and the common tail (range, scaled size, window, placement, rates) on raw frame
// files, whose header is all an open reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/input/gfile_internal.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/rawb_writer.h"
#include "tests/support/temp_dir.h"
#include "util/olmfile.h"

using namespace gfiletest;

namespace {

class GFileOpenTest : public ::testing::Test {
 protected:
  zuvotest::TempDir dir{"gfile_open"};
  // A raw frame file of count frames of w x h at the rate value.
  std::string Rawb(const std::string &leaf, uint32_t count, uint32_t w, uint32_t h, int32_t rate = 4000) {
    std::string path = dir.file(leaf);
    EXPECT_TRUE(WriteRawb(path, count, w, h, rate));
    return path;
  }
};

TEST_F(GFileOpenTest, WhatNoProbeTakesEndsInTheRawFrameProbeWithOneError) {
  zuvotest::WriteText(dir.file("junk.dat"), "nothing that any reader takes");
  zuvotest::WriteText(dir.file("clip.mov"), "a movie no reader of this build takes");
  zuvotest::WriteFile(dir.file("bad.raw"), {'R', 'A', 'W', 'B', 1, 0, 0, 0, 8});
  zuvotest::WriteFile(dir.file("narrow.raw"), RawbFile(1, 0, 8, 4000));
  zuvotest::WriteFile(dir.file("huge.raw"), RawbFile(1, 65537, 8, 4000));
  const char *names[] = {
      "nothing",     // no extension, nothing of that name with any extension
      "missing.avi", // an extension: the file must exist
      "junk.dat",    // exists, and every probe passes it on
      "clip",        // only clip.mov exists
      "bad",         // a raw frame file cut inside its header
      "narrow.raw",  // a raw frame file 0 pixels wide
      "huge.raw",    // wider than any output can be
  };
  for (const char *leaf : names) {
    std::string name = dir.file(leaf);
    GFilePtr g = Open(name);
    EXPECT_EQ(g, nullptr) << leaf;
    ASSERT_EQ(Log().size(), 1u) << leaf;
    EXPECT_EQ(Log()[0].text, "Error opening: " + name);
    EXPECT_EQ(Log()[0].kind, OLM_MESSAGE_ERROR);
  }
}

TEST_F(GFileOpenTest, NamesLongerThanTheirFieldsAreRefused) {
  std::string base = dir.file("");
  std::string fits = base + std::string(GFILE_NAME_SIZE - 1 - base.size() - 4, 'n') + ".raw";
  ASSERT_EQ(fits.size(), GFILE_NAME_SIZE - 1u);
  ASSERT_TRUE(WriteRawb(fits, 1, 4, 4, 4000));
  EXPECT_NE(Open(fits), nullptr);

  std::string longer = base + std::string(GFILE_NAME_SIZE - base.size() - 4, 'n') + ".raw";
  ASSERT_TRUE(WriteRawb(longer, 1, 4, 4, 4000));
  EXPECT_EQ(Open(longer), nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + longer});

  // Without its extension the name fits, but not with the extension the probe adds.
  std::string stem = longer.substr(0, longer.size() - 4);
  EXPECT_EQ(Open(stem), nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + stem});

  Args a;
  std::string palette(GFILE_NAME_SIZE, 'p');
  a.palette_file = palette.c_str();
  EXPECT_EQ(Open(fits, a), nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + palette});
}

TEST_F(GFileOpenTest, RawFrameFilesGiveTheirHeaderAndStayOpenAtTheFirstFrame) {
  struct Case {
    int32_t rate_value;
    uint32_t num, den;
  } cases[] = {
      {4000, 25, 1},      // period in 1/100000 s
      {3337, 100000, 3337},
      {-40, 25, 1},       // minus milliseconds per frame
      {-1000, 1, 1},
      {0, 15, 1},         // no rate: the default
      {INT32_MIN, 125, 268435456},
  };
  for (const Case &c : cases) {
    std::string path = Rawb("clip.raw", 12, 21, 9, c.rate_value);
    GFilePtr g = Open(dir.file("clip"));
    ASSERT_NE(g, nullptr) << c.rate_value;
    EXPECT_EQ(g->name, path);
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_RAWB));
    EXPECT_STREQ(g->type_name, "");
    EXPECT_EQ(g->source_width, 21u);
    EXPECT_EQ(g->source_height, 9u);
    EXPECT_EQ(g->source_pitch, 21);
    EXPECT_EQ(g->bits_per_pixel, 8u);
    EXPECT_EQ(g->frame_count, 12u);
    EXPECT_EQ(g->file_size, 20u);
    EXPECT_EQ(g->source_rate_num, c.num) << c.rate_value;
    EXPECT_EQ(g->source_rate_den, c.den) << c.rate_value;
    ASSERT_NE(g->raw_file, nullptr);
    EXPECT_EQ(OLMFileGetPos(g->raw_file), 20u);
    EXPECT_TRUE(Log().empty());
  }
}

TEST_F(GFileOpenTest, AnInputWithoutFramesIsRefused) {
  std::string path = Rawb("empty.raw", 0, 8, 8);
  EXPECT_EQ(Open(path), nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + path});
}

TEST_F(GFileOpenTest, SetUpFromTheFlagsWord) {
  std::string path = Rawb("a.raw", 1, 8, 8);
  struct Case {
    uint32_t flags;
    uint32_t true_colour, palette_mode, alpha, kernel, field_mode, rebuilt;
  } cases[] = {
      {0, 1, 0, 0, 0, 0, 0},
      {2, 0, 1, 0, 0, 0, 2},
      {7, 0, 6, 0, 0, 0, 7},
      {0x100 | 0x4000, 1, 0, 1, 1, 0, 0x4100},
      {0x8000, 1, 0, 0, 2, 0, 0x8000},
      {0xC000, 1, 0, 0, 1, 0, 0x4000},  // the triangle bit wins
      {0x800, 1, 0, 0, 0, 1, 0x800},
      {0x1800, 1, 0, 0, 0, 2, 0x1800},  // the second field wins
      {0x2800 | 1, 0, 0, 0, 0, 9, 0x2801},
      {0x600, 1, 0, 0, 0, 0, 0},        // the halving bits are not carried
  };
  for (const Case &c : cases) {
    Args a;
    a.flags = c.flags;
    GFilePtr g = Open(path, a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->true_colour, c.true_colour) << std::hex << c.flags;
    EXPECT_EQ(g->palette_mode, c.palette_mode) << std::hex << c.flags;
    EXPECT_EQ(g->alpha_wanted, c.alpha) << std::hex << c.flags;
    EXPECT_EQ(g->kernel, c.kernel) << std::hex << c.flags;
    EXPECT_EQ(g->field_mode, c.field_mode) << std::hex << c.flags;
    EXPECT_EQ(g->open_flags, c.rebuilt) << std::hex << c.flags;
  }
}

TEST_F(GFileOpenTest, PaletteArgumentsStayInsideThe256Entries) {
  std::string path = Rawb("a.raw", 1, 8, 8);
  struct Case {
    uint32_t first, count;
    int32_t reserved;
    uint32_t want_first, want_count, want_reserved, want_filled;
  } cases[] = {
      {0, 256, 0, 0, 256, 0, 256},
      {10, 236, 0, 10, 236, 0, 236},
      {100, 200, 0, 56, 200, 0, 200},  // first + count beyond 256
      {0, 0, 0, 0, 256, 0, 256},
      {0, 300, 0, 0, 256, 0, 256},
      {0, 256, -5, 0, 256, 0, 256},    // a negative reserve
      {0, 256, 200, 0, 256, 128, 128}, // at most half
      {0, 7, 10, 0, 7, 4, 3},          // (count + 1) / 2
      {0, 100, 30, 0, 100, 30, 70},
  };
  for (const Case &c : cases) {
    Args a;
    a.first_colour = c.first;
    a.colour_count = c.count;
    a.reserved = c.reserved;
    GFilePtr g = Open(path, a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->first_colour, c.want_first) << c.first << " " << c.count;
    EXPECT_EQ(g->first_index, c.want_first);
    EXPECT_EQ(g->colour_count_argument, c.want_count);
    EXPECT_EQ(g->reserved_colours, c.want_reserved) << c.reserved;
    EXPECT_EQ(g->colour_count, c.want_filled);
  }
}

TEST_F(GFileOpenTest, IntervalModesAndStatusText) {
  std::string path = Rawb("a.raw", 1, 8, 8);
  Args a;
  GFilePtr g = Open(path, a);
  EXPECT_EQ(g->analysis_interval, 0x10000u);
  EXPECT_STREQ(g->status_text, "Processing");
  EXPECT_EQ(g->program_file, -1);

  a.interval = 5;
  a.static_mode = 1;
  a.dither = 2;
  a.status = "";
  g = Open(path, a);
  EXPECT_EQ(g->analysis_interval, 5u);
  EXPECT_EQ(g->static_colour_mode, 1u);
  EXPECT_EQ(g->dither_mode, 2u);
  EXPECT_STREQ(g->status_text, "");

  std::string long_status(40, 's');
  a.status = long_status.c_str();
  g = Open(path, a);
  EXPECT_EQ(std::string(g->status_text), long_status.substr(0, GFILE_STATUS_SIZE - 1));
}

TEST_F(GFileOpenTest, FrameRange) {
  std::string path = Rawb("a.raw", 30, 8, 8);
  struct Case {
    int32_t first, last;
    uint32_t index, count;
  } cases[] = {
      {0, 0, 0, 30},   // the whole input
      {10, 5, 9, 1},   // the last raised to the first: frame 10 alone
      {40, 0, 29, 1},  // first beyond the end: the last frame alone
      {5, 10, 4, 6},
      {0, 40, 0, 30},
      {30, 30, 29, 1},
  };
  for (const Case &c : cases) {
    Args a;
    a.first = c.first;
    a.last = c.last;
    GFilePtr g = Open(path, a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->frames_in_file, 30u);
    EXPECT_EQ(g->first_frame_index, c.index) << c.first << "/" << c.last;
    EXPECT_EQ(g->frame_count, c.count) << c.first << "/" << c.last;
  }
  for (int32_t bad : {-1, INT32_MIN}) {
    Args a;
    a.first = bad;
    EXPECT_EQ(Open(path, a), nullptr);
    EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + path});
    a.first = 0;
    a.last = bad;
    EXPECT_EQ(Open(path, a), nullptr);
  }
}

TEST_F(GFileOpenTest, ScaledSizeFromEveryEncoding) {
  std::string path = Rawb("a.raw", 1, 640, 480);
  struct Case {
    int32_t w, h;
    uint32_t flags;
    uint32_t want_w, want_h;  // 0: refused
  } cases[] = {
      {0, 0, 0, 640, 480},
      {-1, 240, 0, 320, 240},   // aspect from the height
      {100, -1, 0, 100, 75},    // aspect from the width
      {-1, -1, 0, 640, 480},
      {-1, 0, 0, 640, 480},
      {-1500, 0, 0, 320, 480},  // per mille: half
      {-2, 0, 0, 1280, 480},    // a multiple: double
      {0, -3000, 0, 640, 960},  // per mille: double
      {-1001, 0, 0, 1, 480},    // a per mille too small for one pixel still gives one
      {-1, 1, 0, 1, 1},
      {1, -1, 0, 1, 480},       // an aspect side of 0 pixels is the source's side
      {1, -1, 0x200, 1, 240},
      {0, 0, 0x400, 320, 480},  // halving the source width
      {0, 0, 0x200, 640, 240},
      {1, 0, 0x400, 1, 480},    // half of 1 is still 1
      {-2, -2, 0x600, 640, 480},
      {65536, 1, 0, 65536, 1},
      {65537, 0, 0, 0, 0},      // larger than any output
      {-1000, 0, 0, 0, 0},      // 640,000 wide
      {INT32_MIN, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Args a;
    a.width = c.w;
    a.height = c.h;
    a.flags = c.flags;
    GFilePtr g = Open(path, a);
    if (!c.want_w) {
      EXPECT_EQ(g, nullptr) << c.w << " " << c.h;
      continue;
    }
    ASSERT_NE(g, nullptr) << c.w << " " << c.h;
    EXPECT_EQ(g->scaled_width, c.want_w) << c.w << " " << c.h << " " << std::hex << c.flags;
    EXPECT_EQ(g->scaled_height, c.want_h) << c.w << " " << c.h << " " << std::hex << c.flags;
    EXPECT_EQ(g->requested_width, c.w);
    EXPECT_EQ(g->requested_height, c.h);
    // The window is the scaled size; scaled frames are made as 32-bit pixels.
    EXPECT_EQ(g->window_width, c.want_w);
    EXPECT_EQ(g->window_height, c.want_h);
    EXPECT_EQ(g->output_pitch, (c.want_w + 3) & ~3u);
    EXPECT_EQ(g->source_depth, 8u);
    bool scaled = c.want_w != 640 || c.want_h != 480;
    EXPECT_EQ(g->bits_per_pixel, scaled ? 32u : 8u);
  }
}

TEST_F(GFileOpenTest, WindowAndPlacementReachTheRecord) {
  std::string path = Rawb("a.raw", 1, 320, 240);
  Args a;
  a.window_width = 321;
  a.window_height = 100;
  a.x = -10;
  a.y = 50;
  GFilePtr g = Open(path, a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->window_width, 321u);
  EXPECT_EQ(g->window_height, 100u);
  EXPECT_EQ(g->output_pitch, 324u);
  EXPECT_EQ(g->x_offset, -10);
  EXPECT_EQ(g->y_offset, 50);
  EXPECT_EQ(g->left_margin, -10);
  EXPECT_EQ(g->crop_x, 0u);
  EXPECT_EQ(g->visible_width, 311u);
  EXPECT_EQ(g->right_margin, 0u);
  EXPECT_EQ(g->crop_y, 50u);
  EXPECT_EQ(g->visible_height, 100u);
  EXPECT_EQ(g->top_margin, 0);
  EXPECT_EQ(g->bottom_margin, 0u);

  a.window_width = 65537;
  EXPECT_EQ(Open(path, a), nullptr);
  a.window_width = -5;  // no window size: the scaled size
  g = Open(path, a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->window_width, 320u);
}

TEST(GFilePlace, OneAxis) {
  struct Case {
    int32_t offset;
    uint32_t window, picture;
    uint32_t crop, visible, far_margin;
    int32_t near_margin;
  } cases[] = {
      {-10, 320, 320, 0, 310, 0, -10},
      {50, 320, 320, 50, 270, 50, 0},
      {0, 320, 320, 0, 320, 0, 0},
      {50, 100, 320, 50, 100, 0, 0},     // the window inside the picture
      {-10, 400, 320, 0, 320, 70, -10},  // the picture inside the window
      {-400, 320, 320, 0, 0, 0, -320},   // the window left of the picture
      {-320, 320, 320, 0, 0, 0, -320},
      {400, 320, 320, 0, 0, 320, 0},     // the window right of the picture
      {320, 100, 320, 320, 0, 100, 0},
      {INT32_MIN, 65536, 100, 0, 0, 0, -100},
      {INT32_MAX, 65536, 100, 0, 0, 100, 0},
  };
  for (const Case &c : cases) {
    GFilePlacement p = GFilePlace(c.offset, c.window, c.picture);
    EXPECT_EQ(p.crop, c.crop) << c.offset << " " << c.window << " " << c.picture;
    EXPECT_EQ(p.visible, c.visible) << c.offset << " " << c.window << " " << c.picture;
    EXPECT_EQ(p.far_margin, c.far_margin) << c.offset << " " << c.window << " " << c.picture;
    EXPECT_EQ(p.near_margin, c.near_margin) << c.offset << " " << c.window << " " << c.picture;
  }
}

TEST_F(GFileOpenTest, RatesAndTheOutputFrameCount) {
  // 30 frames at 25/1.
  std::string path = Rawb("a.raw", 30, 8, 8, 4000);
  struct Case {
    int32_t pn, pd, on, od;
    uint32_t play_num, play_den, out_num, out_den, frames;
    int32_t period;
  } cases[] = {
      {0, 0, 0, 0, 25, 1, 25, 1, 30, -4000},
      {30, 1, 15, 1, 30, 1, 15, 1, 15, -6666},     // half the rate, half the frames
      {30, 1, 0, 0, 30, 1, 30, 1, 30, -3333},      // output 0/0 copies the playback rate
      {30, 1, 0, 7, 30, 1, 30, 1, 30, -3333},
      {0, 0, 1, 1000, 25, 1, 25, 1, 30, -4000},    // 0 frames: the playback rate instead
      {50, 2, 0, 0, 25, 1, 25, 1, 30, -4000},      // reduced
      {0, 0, 30000, 1001, 25, 1, 30000, 1001, 35, -3336},
      {-5, 1, 0, 0, 25, 1, 25, 1, 30, -4000},      // negative rates are not rates
      {0, 0, 50, -1, 25, 1, 25, 1, 30, -4000},
      {1, 0x7FFFFFFF, 0x7FFFFFFF, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 1, 0xFFFFFFFFu, 0},  // no wrap
  };
  for (const Case &c : cases) {
    Args a;
    a.playback_num = c.pn;
    a.playback_den = c.pd;
    a.output_num = c.on;
    a.output_den = c.od;
    GFilePtr g = Open(path, a);
    ASSERT_NE(g, nullptr);
    std::string row = std::to_string(c.pn) + "/" + std::to_string(c.pd) + " " + std::to_string(c.on) + "/" +
                      std::to_string(c.od);
    EXPECT_EQ(g->source_rate_num, 25u) << row;
    EXPECT_EQ(g->playback_rate_num, c.play_num) << row;
    EXPECT_EQ(g->playback_rate_den, c.play_den) << row;
    EXPECT_EQ(g->output_rate_num, c.out_num) << row;
    EXPECT_EQ(g->output_rate_den, c.out_den) << row;
    EXPECT_EQ(g->output_frame_count, c.frames) << row;
    EXPECT_EQ(g->frame_period, c.period) << row;
    EXPECT_EQ(g->rate_arguments[0], c.pn);
    EXPECT_EQ(g->rate_arguments[3], c.od);
  }
}

TEST_F(GFileOpenTest, ResetRewindsTheRawFileAndClearsTheFrameState) {
  std::string path = Rawb("a.raw", 3, 8, 8);
  GFilePtr g = Open(path);
  ASSERT_NE(g, nullptr);
  OLMFileSetPos(g->raw_file, 100);
  g->frames_read = 2;
  g->frames_delivered = 2;
  g->finished = 1;
  g->first_read_done = 1;
  g->frame_held = 1;
  g->frames_until_analysis = 5;
  g->reserve_toggle = 1;
  g->first_index = 77;
  g->output_palette[5] = 9;
  g->source_palette[700] = 9;
  GFileReset(g.get());
  EXPECT_EQ(OLMFileGetPos(g->raw_file), 20u);
  EXPECT_EQ(g->frames_read + g->frames_delivered + g->finished + g->first_read_done + g->frame_held +
                g->frames_until_analysis + g->reserve_toggle,
            0u);
  EXPECT_EQ(g->first_index, g->first_colour);
  EXPECT_EQ(g->output_palette[5] + g->source_palette[700], 0);
  GFileReset(nullptr);
  GFileClose(nullptr);
}

}  // namespace
