// The input switches of a command line: every switch with its encoding, default and clamp, as
// rows of one table, and what the line keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "media/input/gfile.h"

namespace {

// Starting values of every output; a row's lambda changes only the fields its switches set, and
// parsing starts from these same values.
struct Values {
  uint32_t flags = 0;
  // Negative /F values up to 1500 read as milliseconds (-40 gives 25/1, -1500 gives 2/3), larger
  // ones as 1/100000 s (-3337 gives 100000/3337); -0.5 leaves both at 0; /A fills on and od.
  int32_t pn = 0, pd = 0, on = 0, od = 0;
  int32_t median = 0, soften = 0, level = 0, brightness = 100;
  // /] stores the reciprocal: 2 gives 0.5 and 2.5 gives 0.4, while 0 leaves 1.
  float gamma = 1.0f;
  // A negative multiple m becomes -(1000 + 1000 m), so -0.5 gives -1500 and -2 gives -3000; -1
  // stays -1, and a multiple too large to store gives INT32_MIN.
  int32_t black = 0, width = 0, height = 0, x = 0, y = 0, ww = 0, wh = 0, first = 0, last = 0;
  // /Q centres the colours: 200 give first_colour (256 - 200) / 2 = 28. /I is held to 256 - count,
  // so 100 with 200 colours gives 56, and 256 colours leave 0. /U0, /U-5 and /U70000 keep the
  // interval, as /Q300 and /Q0 keep the count.
  uint32_t interval = 0x10000, first_colour = 0, colour_count = 256;
  int32_t reserved = 0;
  uint8_t static_mode = 0, dither = 0;
  // The name from /&, quotes stripped: "my pal.bmp" in quotes gives my pal.bmp.
  std::string palette;
};

// Parses line with every pointer given; returns what the line keeps.
std::string Parse(const std::string &line, Values *v) {
  // GFileCommandLine edits the line in place, so it gets a writable, NUL-terminated copy.
  std::vector<char> text(line.begin(), line.end());
  text.push_back(0);
  // A marker: rows without /& expect "", so the parser writes the name even when no switch gives
  // one.
  char palette[GFILE_NAME_SIZE] = "unchanged";
  GFileCommandLine(text.data(), &v->flags, &v->pn, &v->pd, &v->on, &v->od, &v->median, &v->soften,
                   &v->level, &v->brightness, &v->gamma, &v->black, &v->width, &v->height, &v->x,
                   &v->y, &v->ww, &v->wh, &v->first, &v->last, &v->interval, &v->first_colour,
                   &v->colour_count, &v->reserved, &v->static_mode, &v->dither, palette);
  v->palette = palette;
  // Read as a C string, the kept text ends at the first NUL in the buffer.
  return text.data();
}

// Each field is checked on its own, so a failure names the field as well as the row's line.
void ExpectSame(const Values &got, const Values &want, const std::string &row) {
  EXPECT_EQ(got.flags, want.flags) << row;
  EXPECT_EQ(got.pn, want.pn) << row;
  EXPECT_EQ(got.pd, want.pd) << row;
  EXPECT_EQ(got.on, want.on) << row;
  EXPECT_EQ(got.od, want.od) << row;
  EXPECT_EQ(got.median, want.median) << row;
  EXPECT_EQ(got.soften, want.soften) << row;
  EXPECT_EQ(got.level, want.level) << row;
  EXPECT_EQ(got.brightness, want.brightness) << row;
  // gamma comes from a division, so it is compared within a few ULPs.
  EXPECT_FLOAT_EQ(got.gamma, want.gamma) << row;
  EXPECT_EQ(got.black, want.black) << row;
  EXPECT_EQ(got.width, want.width) << row;
  EXPECT_EQ(got.height, want.height) << row;
  EXPECT_EQ(got.x, want.x) << row;
  EXPECT_EQ(got.y, want.y) << row;
  EXPECT_EQ(got.ww, want.ww) << row;
  EXPECT_EQ(got.wh, want.wh) << row;
  EXPECT_EQ(got.first, want.first) << row;
  EXPECT_EQ(got.last, want.last) << row;
  EXPECT_EQ(got.interval, want.interval) << row;
  EXPECT_EQ(got.first_colour, want.first_colour) << row;
  EXPECT_EQ(got.colour_count, want.colour_count) << row;
  EXPECT_EQ(got.reserved, want.reserved) << row;
  EXPECT_EQ(got.static_mode, want.static_mode) << row;
  EXPECT_EQ(got.dither, want.dither) << row;
  EXPECT_EQ(got.palette, want.palette) << row;
}

TEST(GFileCommandLine, EverySwitch) {
  struct Row {
    std::string line;
    std::function<void(Values &)> want;
    std::string keeps;
  } rows[] = {
      {"", [](Values &) {}, ""},
      // Sizes: pixels (fraction cut off), -1, and the per-mille code of a multiple.
      {"/(-1 /)240", [](Values &v) { v.width = -1, v.height = 240; }, " "},
      {"/(-0.5", [](Values &v) { v.width = -1500; }, ""},
      {"/(-1.5", [](Values &v) { v.width = -2500; }, ""},
      {"/)-2", [](Values &v) { v.height = -3000; }, ""},
      {"/(320.7", [](Values &v) { v.width = 320; }, ""},
      {"/(2;3", [](Values &v) { v.width = 0; }, ""},
      {"/(-3000000", [](Values &v) { v.width = INT32_MIN; }, ""},
      // The flags word from /Z and /;.
      {"/;10", [](Values &v) { v.flags = 0x3000; }, ""},
      {"/;1", [](Values &v) { v.flags = 0x800; }, ""},
      {"/;8", [](Values &v) { v.flags = 0x2000; }, ""},
      {"/Z2", [](Values &v) { v.flags = 2; }, ""},
      {"/Z1102", [](Values &v) { v.flags = 0x4102; }, ""},
      {"/Z250", [](Values &v) { v.flags = 0x8002; }, ""},
      {"/Z1000 /;2", [](Values &v) { v.flags = 0x1100; }, " "},
      // Rates: fractions, milliseconds and 1/100000 s per frame.
      {"/F25", [](Values &v) { v.pn = 25, v.pd = 1; }, ""},
      {"/F12.5", [](Values &v) { v.pn = 25, v.pd = 2; }, ""},
      {"/F30000;1001", [](Values &v) { v.pn = 30000, v.pd = 1001; }, ""},
      {"/F-40", [](Values &v) { v.pn = 25, v.pd = 1; }, ""},
      {"/F-1500", [](Values &v) { v.pn = 2, v.pd = 3; }, ""},
      {"/F-1501", [](Values &v) { v.pn = 100000, v.pd = 1501; }, ""},
      {"/F-3337", [](Values &v) { v.pn = 100000, v.pd = 3337; }, ""},
      {"/F-0.5", [](Values &v) { v.pn = 0, v.pd = 0; }, ""},  // no meaning: not given
      {"/A15 /F30", [](Values &v) { v.pn = 30, v.pd = 1, v.on = 15, v.od = 1; }, " "},
      // The filter values of the frame calls.
      {"/~1 /:3200 /{20 /[150 /}10",
       [](Values &v) { v.median = 1, v.soften = 3200, v.level = 20, v.brightness = 150, v.black = 10; },
       "    "},
      {"/]2", [](Values &v) { v.gamma = 0.5f; }, ""},
      {"/]0.5", [](Values &v) { v.gamma = 2.0f; }, ""},
      {"/]2.5", [](Values &v) { v.gamma = 0.4f; }, ""},
      {"/]0", [](Values &v) { v.gamma = 1.0f; }, ""},
      // Placement, window and range.
      {"/X-10 /Y5 /W320 /H240", [](Values &v) { v.x = -10, v.y = 5, v.ww = 320, v.wh = 240; }, "   "},
      {"in.avi /S10 /e20 out.avi", [](Values &v) { v.first = 10, v.last = 20; }, "in.avi   out.avi"},
      // Palette settings.
      {"/U0", [](Values &) {}, ""},
      {"/U-5", [](Values &) {}, ""},
      {"/U70000", [](Values &) {}, ""},
      {"/U1", [](Values &v) { v.interval = 1; }, ""},
      {"/Q300", [](Values &) {}, ""},
      {"/Q0", [](Values &) {}, ""},
      {"/Q200", [](Values &v) { v.colour_count = 200, v.first_colour = 28; }, ""},
      {"/Q200 /I100", [](Values &v) { v.colour_count = 200, v.first_colour = 56; }, " "},
      {"/I10", [](Values &v) { v.first_colour = 0; }, ""},
      {"/Q100 /I10", [](Values &v) { v.colour_count = 100, v.first_colour = 10; }, " "},
      {"/Q100 /I-5", [](Values &v) { v.colour_count = 100, v.first_colour = 0; }, " "},
      {"/$10", [](Values &v) { v.reserved = 10; }, ""},
      {"/T300 /D257", [](Values &v) { v.dither = 44, v.static_mode = 1; }, " "},
      {"/&pal.bmp", [](Values &v) { v.palette = "pal.bmp"; }, ""},
      {"/&\"my pal.bmp\" x", [](Values &v) { v.palette = "my pal.bmp"; }, " x"},
      // A quoted path is never read as switches.
      {"\"/srv/s1/e5/x1.avi\" /S3", [](Values &v) { v.first = 3; }, "\"/srv/s1/e5/x1.avi\" "},
      {"\"/q200/i5/&p\"", [](Values &) {}, "\"/q200/i5/&p\""},
  };
  // want starts from the defaults, with palette "", and the row's lambda applies the changes its
  // switches should make.
  for (const Row &r : rows) {
    Values want;
    want.palette = "";
    r.want(want);
    Values got;
    std::string keeps = Parse(r.line, &got);
    ExpectSame(got, want, r.line);
    // Removed switches leave the spaces around them, so "/Z1000 /;2" keeps one space, and quoted
    // text keeps its slashes.
    EXPECT_EQ(keeps, r.keeps) << r.line;
  }
}

TEST(GFileCommandLine, ANullPointersSwitchStaysInTheLine) {
  // /E in capitals sets last as well, and each switch whose target pointer is null stays in the
  // line.
  char line[] = "/S5 /E7 /Z2 /;1 /F25 /Q100 /I10";
  int32_t last = 0, rate_num = -1;
  uint32_t first_colour = 0;
  // Only rate_num, last and first_colour have targets; every other pointer is null.
  GFileCommandLine(line, nullptr, &rate_num, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &last, nullptr, &first_colour, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(last, 7);
  // Without a colour count /I rests on 256 colours.
  EXPECT_EQ(first_colour, 0u);
  EXPECT_EQ(rate_num, -1);  // a rate is read only into both of its values
  // Each removed switch leaves the space before it: /E7 leaves a double space after /S5, and /I10
  // a trailing space.
  EXPECT_STREQ(line, "/S5  /Z2 /;1 /F25 /Q100 ");
}

}  // namespace
