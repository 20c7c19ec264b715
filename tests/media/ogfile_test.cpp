// Output files: the type from name and depth, refusals and the overwrite question, still names
// and what Pillow reads back from every still kind, FLC frames through our reader and Pillow,
// AVI frames through our reader and mjpegtools, the AVI sound schedule, and outputs that fail,
// are killed or meet a second writer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/output/ogfile.h"
#include "media/readers/flic.h"
#include "platform/avi/avi.h"
#include "platform/profile/profile.h"
#include "tests/avi/avi_test_util.h"
#include "util/text_shared.h"

namespace {

using avi_test::slurp;
using avi_test::TempDir;

// One report passed to record. A null text is kept as "(null)", so a report with no text can still
// be compared.
struct Message {
  std::string text;
  int kind;
};
std::vector<Message> g_messages;
int record(const char *text, int kind) {
  g_messages.push_back({text ? text : "(null)", kind});
  return 0;
}

// The overwrite question's answers and what was asked.
std::vector<std::string> g_asked;
// The answer that ask gives: 0 declines and 1 accepts. SetUp resets it to 0.
uint8_t g_answer = 0;
// Both question slots of kScriptedUi use ask, so either kind of question is logged and answered
// the same way.
uint8_t ask(const char *text) {
  g_asked.push_back(text);
  return g_answer;
}
void tell(const char *) {}
// SetUp installs this UI and TearDown removes it.
const OLMTextUi kScriptedUi = {ask, ask, tell};

// True when stat succeeds, so a name that exists as anything at all counts.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Test pictures: 32-bit pixels (blue, green, red, a junk fourth byte) or 8-bit indices with a
// palette that changes with the frame; rows are pitch pixels apart with junk beyond the width.
struct Frames {
  // pitch is in pixels and at least width. A buffer holds pitch * height pixels of 1 or 4 bytes.
  int32_t width, height, pitch;
  bool true_colour;

  // Every byte is randomised first, so the fourth byte and the columns past width stay junk. Then
  // each visible pixel is overwritten. The seed mixes i and width, so a frame is repeatable. For
  // example, frame 0 at x=10, y=2 gets blue 22, green 6, and red 40 in the left half.
  std::vector<uint8_t> pixels(uint32_t i) const {
    std::mt19937 rng(i * 7919 + uint32_t(width));
    size_t bpp = true_colour ? 4 : 1;
    std::vector<uint8_t> p(size_t(pitch) * size_t(height) * bpp);
    for (uint8_t &b : p) b = uint8_t(rng());
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) {
        uint8_t *px = &p[(size_t(y) * size_t(pitch) + size_t(x)) * bpp];
        // Smooth ramps and one sharp edge, so that JPEG stays close.
        if (true_colour) {
          px[0] = uint8_t(x * 2 + y + i * 3);
          px[1] = uint8_t(y * 3 + i * 5);
          px[2] = uint8_t(x < width / 2 ? 40 + i * 9 : 200 - i * 5);
        } else {
          px[0] = uint8_t((x / 3 + y / 2 + i) & 0xFF);
        }
      }
    return p;
  }
  // Entry e is (e + 3i, 255 - e, 7e + i) wrapped to a byte, so it changes with every frame. For
  // example, frame 1, entry 2 is (5, 253, 15).
  std::vector<uint8_t> palette(uint32_t i) const {
    std::vector<uint8_t> p(768);
    for (uint32_t e = 0; e < 256; e++) {
      p[3 * e] = uint8_t(e + i * 3);
      p[3 * e + 1] = uint8_t(255 - e);
      p[3 * e + 2] = uint8_t(e * 7 + i);
    }
    return p;
  }
  // The picture as red, green, blue, top row first.
  std::vector<uint8_t> rgb(uint32_t i) const {
    std::vector<uint8_t> px = pixels(i), pal = palette(i), out;
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) {
        size_t at = size_t(y) * size_t(pitch) + size_t(x);
        if (true_colour)
          out.insert(out.end(), {px[4 * at + 2], px[4 * at + 1], px[4 * at]});
        else
          out.insert(out.end(), pal.begin() + 3 * px[at], pal.begin() + 3 * px[at] + 3);
      }
    return out;
  }
  // The picture as 8-bit indices of packed rows width_out wide, zero beyond the width.
  std::vector<uint8_t> indices(uint32_t i, int32_t width_out) const {
    std::vector<uint8_t> px = pixels(i), out(size_t(width_out) * size_t(height), 0);
    for (int32_t y = 0; y < height; y++)
      memcpy(&out[size_t(y) * size_t(width_out)], &px[size_t(y) * size_t(pitch)], size_t(width));
    return out;
  }
};

class OGFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // This points XDG_CONFIG_HOME at the test's own folder, so configuration found through that
    // variable belongs to this test alone.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    g_messages.clear();
    g_asked.clear();
    g_answer = 0;
    OLMTextSetUi(&kScriptedUi);
  }
  void TearDown() override { OLMTextSetUi(nullptr); }

  // The file lands in dir. The last argument is 0 for 32-bit frames and 1 for 8-bit frames.
  OGFile *create(const std::string &leaf, const Frames &f, uint32_t count, uint32_t num = 15,
                 uint32_t den = 1, uint32_t flags = OGFILE_OVERWRITE) {
    return OGFileCreate(nullptr, dir.file(leaf).c_str(), count, num, den, f.width, f.height, f.pitch,
                        record, flags, f.true_colour ? 0 : 1);
  }
  void put_all(OGFile *o, const Frames &f, uint32_t count) {
    // Frame i gets both pixels(i) and palette(i), so 8-bit outputs see a new palette on each
    // frame.
    for (uint32_t i = 0; i < count; i++) OGFilePut(o, f.pixels(i).data(), f.palette(i).data());
  }
  TempDir dir;
};

// The extension is matched without regard to case, and a bare name becomes a FLIC. FLIC, PCX and
// GIF take only 8-bit frames. .fli and .jpeg are refused. TGA is 24-bit from either depth.
TEST_F(OGFileTest, TypeFollowsExtensionAndDepth) {
  struct Case {
    const char *name;
    bool true_colour;
    int32_t type;  // -1: refused as unsupported
    uint32_t depth;
  } cases[] = {{"movie", false, OGFILE_FLIC, 8},     {"movie.flc", false, OGFILE_FLIC, 8},
               {"movie.FlC", false, OGFILE_FLIC, 8}, {"movie.fli", false, -1, 0},
               {"movie.flc", true, -1, 0},           {"movie", true, -1, 0},
               {"a.avi", true, OGFILE_AVI, 24},      {"a.AVI", false, OGFILE_AVI, 8},
               {"a.bmp", true, OGFILE_BMP, 24},      {"a.jpg", false, OGFILE_JPEG, 8},
               {"a.png", true, OGFILE_PNG, 24},      {"a.tga", false, OGFILE_TGA, 24},
               {"a.tif", false, OGFILE_TIFF, 8},     {"a.pcx", false, OGFILE_PCX, 8},
               {"a.pcx", true, -1, 0},               {"a.gif", false, OGFILE_GIF, 8},
               {"a.gif", true, -1, 0},               {"a.jpeg", true, -1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.true_colour ? " 32-bit" : " 8-bit"));
    g_messages.clear();
    Frames f{8, 4, 8, c.true_colour};
    OGFile *o = create(c.name, f, 1);
    if (c.type < 0) {
      EXPECT_EQ(o, nullptr);
      ASSERT_EQ(g_messages.size(), 1u);
      EXPECT_EQ(g_messages[0].text, "Unsupported output file type or color depth.");
      EXPECT_EQ(g_messages[0].kind, 2);
      continue;
    }
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(o->type, uint32_t(c.type));
    EXPECT_EQ(o->depth, c.depth);
    // avi_flag is set only for AVI outputs.
    EXPECT_EQ(o->avi_flag, c.type == OGFILE_AVI ? 1u : 0u);
    OGFileClose(o);
  }
  // Asking in a dialog box: the unsupported type fails without a message.
  g_messages.clear();
  Frames f{8, 4, 8, true};
  // With OGFILE_ASK_IN_DIALOG the refusal is silent even though a callback is given.
  EXPECT_EQ(create("a.gif", f, 1, 15, 1, OGFILE_ASK_IN_DIALOG), nullptr);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(OGFileTest, CreateRefusesWhatCannotBeWritten) {
  Frames f8{8, 4, 8, false}, f32{8, 4, 8, true};
  // 124 n's plus ".bmp" is 128 characters. 120 n's plus a three-digit field ("%03i", since the
  // count is 250) plus ".bmp" is also 128. Both are refused. A zero numerator or denominator is
  // refused by both FLIC and AVI.
  struct Case {
    std::string name;
    const Frames *frames;
    uint32_t count, num, den;
    const char *text;
  } cases[] = {
      {std::string(124, 'n') + ".bmp", &f32, 1, 15, 1, "The output file name is too long."},
      // The number field makes the pattern too long for the name field.
      {std::string(120, 'n') + ".bmp", &f32, 250, 15, 1, "The output file name is too long."},
      {"", &f32, 1, 15, 1, "Error creating the output file."},
      {"zero.flc", &f8, 1, 0, 1, "Error creating the output flic."},
      {"zero.flc", &f8, 1, 15, 0, "Error creating the output flic."},
      {"zero.avi", &f32, 1, 0, 1, "Error creating the output AVI file."},
      {"zero.avi", &f32, 1, 25, 0, "Error creating the output AVI file."},
      {"no/such/dir/a.flc", &f8, 1, 15, 1, "Error creating the output flic."},
      {"no/such/dir/a.avi", &f32, 1, 15, 1, "Error creating the output AVI file."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_messages.clear();
    // Full paths are long: the name cases are given as they stand.
    std::string name = c.name.size() > 100 || c.name.empty() ? c.name : dir.file(c.name);
    OGFile *o = OGFileCreate(nullptr, name.c_str(), c.count, c.num, c.den, c.frames->width,
                             c.frames->height, c.frames->pitch, record, OGFILE_OVERWRITE,
                             c.frames->true_colour ? 0 : 1);
    // Each refusal yields null and exactly one kind-2 report.
    EXPECT_EQ(o, nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text, c.text);
    EXPECT_EQ(g_messages[0].kind, 2);
  }
  // FLIC heights beyond what its line skips reach; a null callback fails quietly.
  EXPECT_EQ(OGFileCreate(nullptr, dir.file("tall.flc").c_str(), 1, 15, 1, 8, 8193, 8, nullptr, 2, 1),
            nullptr);
  // The refused FLIC leaves no file behind.
  EXPECT_FALSE(exists(dir.file("tall.flc")));
}

TEST_F(OGFileTest, OverwriteQuestionGuardsExistingOutputs) {
  Frames f8{8, 4, 8, false}, f32{8, 4, 8, true};
  // Each existing output is 3 bytes long, so an overwrite would show up as a size change.
  avi_test::spit(dir.file("movie.flc"), {1, 2, 3});
  avi_test::spit(dir.file("a.avi"), {1, 2, 3});
  avi_test::spit(dir.file("shot000.jpg"), {1, 2, 3});
  struct Case {
    const char *name, *asked;
    const Frames *frames;
    uint32_t count;
  } cases[] = {
      // The FLIC named without an extension is written as movie.flc: that is the file asked about.
      {"movie", "movie.flc", &f8, 3},
      {"a.avi", "a.avi", &f32, 3},
      {"shot.jpg", "shot000.jpg", &f32, 250},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Flags 0 and 1 both lead to the question.
    for (uint32_t flags : {0u, 1u}) {
      g_messages.clear();
      g_asked.clear();
      g_answer = 0;
      EXPECT_EQ(create(c.name, *c.frames, c.count, 15, 1, flags), nullptr);
      ASSERT_EQ(g_asked.size(), 1u);
      // The question names the file that would actually be written, after the extension and still
      // number are added.
      EXPECT_EQ(g_asked[0], "File " + dir.file(c.asked) + " exists, overwrite?");
      ASSERT_EQ(g_messages.size(), 1u);
      // A declined overwrite is reported as kind 3 with a null text.
      EXPECT_EQ(g_messages[0].kind, 3);
      EXPECT_EQ(g_messages[0].text, "(null)");
      // The declined file is left as it was.
      EXPECT_EQ(slurp(dir.file(c.asked)).size(), 3u);
    }
    // Declined with no callback: quietly null.
    g_asked.clear();
    // With no callback, a declined overwrite still asks once but reports nothing.
    EXPECT_EQ(OGFileCreate(nullptr, dir.file(c.name).c_str(), c.count, 15, 1, 8, 4, 8, nullptr, 0,
                           c.frames->true_colour ? 0 : 1),
              nullptr);
    EXPECT_EQ(g_asked.size(), 1u);
    // Accepted, and with OGFILE_OVERWRITE not asked at all.
    g_answer = 1;
    // An answer of 1 lets the create go ahead over the existing file.
    OGFile *o = create(c.name, *c.frames, c.count, 15, 1, 0);
    ASSERT_NE(o, nullptr);
    OGFileClose(o);
    g_asked.clear();
    o = create(c.name, *c.frames, c.count, 15, 1, OGFILE_OVERWRITE);
    ASSERT_NE(o, nullptr);
    OGFileClose(o);
    EXPECT_TRUE(g_asked.empty());
  }
}

// The number takes as many digits as the count itself has: 2 and 9 give one digit, 10 gives two,
// 250 gives three, 1000 gives four and 99999 gives five. A count of 0 or 1 gives a plain name.
TEST_F(OGFileTest, StillNamesCarryANumberAsWideAsTheFrameCountNeeds) {
  struct Case {
    uint32_t count;
    const char *pattern, *first, *second;
  } cases[] = {{0, "shot.bmp", "shot.bmp", "shot.bmp"},         {1, "shot.bmp", "shot.bmp", "shot.bmp"},
               {2, "shot%01i.bmp", "shot0.bmp", "shot1.bmp"},   {9, "shot%01i.bmp", "shot0.bmp", "shot1.bmp"},
               {10, "shot%02i.bmp", "shot00.bmp", "shot01.bmp"}, {250, "shot%03i.bmp", "shot000.bmp", "shot001.bmp"},
               {1000, "shot%04i.bmp", "shot0000.bmp", "shot0001.bmp"},
               {99999, "shot%05i.bmp", "shot00000.bmp", "shot00001.bmp"}};
  Frames f{5, 3, 5, true};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    TempDir sub;
    OGFile *o = OGFileCreate(nullptr, sub.file("shot.bmp").c_str(), c.count, 15, 1, 5, 3, 5, record, 2, 0);
    ASSERT_NE(o, nullptr);
    // name holds the printf pattern that the still names are made from.
    EXPECT_EQ(std::string(o->name), sub.file(c.pattern));
    OGFilePut(o, f.pixels(0).data(), nullptr);
    EXPECT_TRUE(exists(sub.file(c.first)));
    EXPECT_EQ(std::string(o->display_name), c.first);
    OGFilePut(o, f.pixels(1).data(), nullptr);
    EXPECT_TRUE(exists(sub.file(c.second)));
    // After a second still, display_name is the leaf range "first to second", not a full path.
    EXPECT_EQ(std::string(o->display_name), std::string(c.first) + " to " + c.second);
    OGFileClose(o);
  }
  // 250 frames: shot000.jpg ... shot249.jpg.  A '%' in the name is a character, not a format.
  for (const char *leaf : {"shot.jpg", "x%s%n.jpg"}) {
    SCOPED_TRACE(leaf);
    TempDir sub;
    // The stem is the leaf minus ".jpg".
    std::string stem(leaf, strlen(leaf) - 4);
    OGFile *o = OGFileCreate(nullptr, sub.file(leaf).c_str(), 250, 15, 1, 5, 3, 5, record, 2, 0);
    ASSERT_NE(o, nullptr);
    for (uint32_t i = 0; i < 250; i++) {
      OGFilePut(o, f.pixels(i % 3).data(), nullptr);
      if (i == 2) {
        EXPECT_EQ(std::string(o->display_name), stem + "000.jpg to " + stem + "002.jpg");
      }
    }
    EXPECT_EQ(o->error_flag, 0u);
    OGFileClose(o);
    for (uint32_t i = 0; i < 250; i++) {
      char number[8];
      snprintf(number, sizeof number, "%03u", i);
      EXPECT_TRUE(exists(sub.file(stem + number + ".jpg"))) << i;
    }
    // Exactly the count of stills is made, numbered 000 to 249.
    EXPECT_FALSE(exists(sub.file(stem + "250.jpg")));
  }
}

TEST_F(OGFileTest, StillsOfEveryKindReadBackAsWritten) {
  struct Case {
    const char *ext;
    bool true_colour;
    bool lossy;  // JPEG: close on average
  } cases[] = {{".bmp", true, false}, {".bmp", false, false}, {".png", true, false}, {".png", false, false},
               {".tga", true, false}, {".tga", false, false}, {".tif", true, false}, {".tif", false, false},
               {".pcx", false, false}, {".gif", false, false}, {".jpg", true, true}, {".jpg", false, true}};
  constexpr uint32_t kCount = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.ext << (c.true_colour ? " 32-bit" : " 8-bit"));
    // The width of 37 with a pitch of 41 checks that only width pixels of each row reach the file.
    Frames f{37, 23, 41, c.true_colour};
    std::string leaf = std::string("still") + c.ext;
    OGFile *o = create(leaf, f, kCount);
    ASSERT_NE(o, nullptr);
    put_all(o, f, kCount);
    EXPECT_EQ(o->error_flag, 0u);
    uint64_t total = o->bytes_written;
    std::string files, want;
    uint64_t sizes = 0;
    for (uint32_t i = 0; i < kCount; i++) {
      std::string name = dir.file("still" + std::to_string(i) + c.ext);
      files += " " + name;
      sizes += avi_test::slurp_size(name);
      std::vector<uint8_t> rgb = f.rgb(i);
      want.append(rgb.begin(), rgb.end());
    }
    // bytes_written is the sum of all the still files' sizes.
    EXPECT_EQ(total, sizes);
    EXPECT_EQ(OGFileClose(o), sizes);
    if (!strcmp(c.ext, ".tga")) {
      // Byte 16 of a TGA header is its bits per pixel.
      EXPECT_EQ(slurp(dir.file("still0.tga"))[16], 24);  // always 24-bit
    }
    // still_dump.py writes the RGB pictures of the listed files, in order, to seen.raw.
    ASSERT_TRUE(avi_test::run("/usr/bin/python3 " + avi_test::source_dir() + "/tests/media/still_dump.py " +
                              dir.file("seen.raw") + " 37 23" + files));
    std::vector<uint8_t> seen = slurp(dir.file("seen.raw"));
    ASSERT_EQ(seen.size(), want.size());
    uint64_t diff = 0;
    // Sum of absolute channel differences. JPEG may average under 4 per byte, while every other
    // format must match exactly.
    for (size_t k = 0; k < seen.size(); k++) diff += uint64_t(std::abs(int(seen[k]) - int(uint8_t(want[k]))));
    if (c.lossy)
      EXPECT_LT(double(diff) / double(seen.size()), 4.0);
    else
      EXPECT_EQ(diff, 0u);
  }
}

// A still that cannot be made is reported with its name and leaves no file under that name;
// the output goes on and the close reports how many failed.  The folders that refuse files are
// names under a regular file, which refuse them to root too.
TEST_F(OGFileTest, StillFailuresAreReportedAndLeaveNothingBehind) {
  Frames f{6, 4, 6, true};
  avi_test::spit(dir.file("plain"), {1});
  // The first still's name lies under a regular file, so the create already fails on shot0.png.
  EXPECT_EQ(OGFileCreate(nullptr, dir.file("plain/shot.png").c_str(), 2, 15, 1, 6, 4, 6, record, 0, 0),
            nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, "Error creating the output file " + dir.file("plain/shot0.png") + ".");
  EXPECT_EQ(g_messages[0].kind, 2);

  // The folder is taken away for the second still only.
  g_messages.clear();
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
  OGFile *o = OGFileCreate(nullptr, dir.file("sub/shot.png").c_str(), 3, 15, 1, 6, 4, 6, record, 0, 0);
  ASSERT_NE(o, nullptr);
  OGFilePut(o, f.pixels(0).data(), nullptr);
  // The folder is moved aside and a plain file takes its name, so only the second still fails.
  ASSERT_EQ(rename(dir.file("sub").c_str(), dir.file("aside").c_str()), 0);
  avi_test::spit(dir.file("sub"), {1});
  OGFilePut(o, f.pixels(1).data(), nullptr);
  EXPECT_EQ(o->error_flag, 1u);
  ASSERT_EQ(g_messages.size(), 1u);
  // A failed still is reported as a write error naming that still.
  EXPECT_EQ(g_messages[0].text, "Error writing the output file " + dir.file("sub/shot1.png") + ".");
  EXPECT_EQ(g_messages[0].kind, 2);
  ASSERT_EQ(unlink(dir.file("sub").c_str()), 0);
  // The folder is put back before the third still.
  ASSERT_EQ(rename(dir.file("aside").c_str(), dir.file("sub").c_str()), 0);
  OGFilePut(o, f.pixels(2).data(), nullptr);
  // The range in display_name spans shot0 to shot2, even though shot1 failed.
  EXPECT_EQ(std::string(o->display_name), "shot0.png to shot2.png");
  uint64_t size = OGFileClose(o);
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[1].text, "1 of the 3 still images could not be written.");
  EXPECT_EQ(g_messages[1].kind, 2);
  // Close returns the size of the stills that exist, and the failed one adds nothing.
  EXPECT_EQ(size,
            avi_test::slurp_size(dir.file("sub/shot0.png")) + avi_test::slurp_size(dir.file("sub/shot2.png")));
  EXPECT_FALSE(exists(dir.file("sub/shot1.png")));
  // No still, whether written or failed, leaves its .tmp file behind.
  for (const char *leaf : {"sub/shot0.png.tmp", "sub/shot1.png.tmp", "sub/shot2.png.tmp"})
    EXPECT_FALSE(exists(dir.file(leaf)));

  // An output closed without a still leaves no file.
  o = create("none.bmp", f, 1);
  ASSERT_NE(o, nullptr);
  // Closing without a put returns 0 and creates nothing.
  EXPECT_EQ(OGFileClose(o), 0u);
  EXPECT_FALSE(exists(dir.file("none.bmp")));
  EXPECT_FALSE(exists(dir.file("none.bmp.tmp")));

  // Sound calls do nothing on stills and FLIC outputs.
  o = create("s.bmp", f, 1);
  ASSERT_NE(o, nullptr);
  // A still output gets an amount of 0, and putting sound leaves sound_stream null.
  EXPECT_EQ(OGFilePutSoundAmount(o, 22050, 16, 2), 0u);
  OGFilePutSound(o, nullptr, 0);
  EXPECT_EQ(o->sound_stream, nullptr);
  OGFileClose(o);
}

TEST_F(OGFileTest, FlicFramesComeFromRowsOfTheCallersPitch) {
  // 37 pixels wide in rows 41 apart: the FLC is 40 wide, columns 37-39 zero.
  Frames f{37, 23, 41, false};
  constexpr uint32_t kCount = 7;
  // 15 frames per second, which shows up as -6666 in the reader.
  OGFile *o = create("pitch.flc", f, kCount, 15, 1);
  ASSERT_NE(o, nullptr);
  uint64_t before = 0;
  for (uint32_t i = 0; i < kCount; i++) {
    OGFilePut(o, f.pixels(i).data(), f.palette(i).data());
    // bytes_written grows with each frame, including frames that change only the palette or a few
    // pixels.
    EXPECT_GT(o->bytes_written, before);
    before = o->bytes_written;
  }
  EXPECT_EQ(o->error_flag, 0u);
  uint64_t size = OGFileClose(o);
  EXPECT_EQ(size, avi_test::slurp_size(dir.file("pitch.flc")));

  FlicFile *r = OLMFlicOpen(dir.file("pitch.flc").c_str());
  ASSERT_NE(r, nullptr);
  // The reader sees the 40-pixel width, not the caller's 37.
  EXPECT_EQ(r->width, 40u);
  EXPECT_EQ(r->height, 23u);
  EXPECT_EQ(r->frame_count, kCount);
  EXPECT_EQ(r->frame_period, -6666);  // 15 frames per second in 1/100000 s
  std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
  for (uint32_t i = 0; i < kCount; i++) {
    OLMFlicGetNext(r, buf.data());
    std::vector<uint8_t> want = f.indices(i, 40);
    for (int32_t y = 0; y < 23; y++)
      EXPECT_EQ(memcmp(&buf[size_t(y) * r->padded_width], &want[size_t(y) * 40], 40), 0) << i << " row " << y;
    EXPECT_EQ(memcmp(r->palette, f.palette(i).data(), 768), 0) << i;
  }
  OLMFlicClose(r);

  // Pillow reads the pictures (with the first frame's palette, all it applies).
  ASSERT_TRUE(avi_test::run("/usr/bin/python3 " + avi_test::source_dir() + "/tests/media/flic_tool.py pillow " +
                            dir.file("pitch.flc") + " " + dir.file("pillow.raw") + " > /dev/null"));
  std::vector<uint8_t> seen = slurp(dir.file("pillow.raw"));
  // Each frame in pillow.raw is 40 * 23 = 920 pixels plus 768 palette bytes.
  size_t per = 40 * 23 + 768;
  ASSERT_EQ(seen.size(), per * kCount);
  for (uint32_t i = 0; i < kCount; i++)
    EXPECT_EQ(memcmp(seen.data() + per * i, f.indices(i, 40).data(), 40 * 23), 0) << "Pillow, frame " << i;
}

// biClrUsed when it is set, otherwise 2^bits for 8 bits or fewer. For example, 8-bit with 0 gives
// 256, and 24-bit gives 0, meaning no palette.
uint32_t colours(const BITMAPINFOHEADER *h) {
  return h->biClrUsed ? h->biClrUsed : h->biBitCount <= 8 ? 1u << h->biBitCount : 0u;
}

// Every frame of an AVI's first video stream as our frame getter hands it out.
struct AviFrames {
  uint32_t handler = 0, count = 0;
  std::vector<std::vector<uint8_t>> dibs;
};
// When the stream does not open, count is 0 and dibs is empty. Frames stop being collected at the
// first null frame.
AviFrames read_avi(const std::string &path) {
  AviFrames out;
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) return out;
  AVISTREAMINFOA info;
  AVIStreamInfoA(s, &info, sizeof info);
  out.handler = info.fccHandler;
  out.count = uint32_t(AVIStreamLength(s));
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  for (uint32_t i = 0; g && i < out.count; i++) {
    const auto *p = static_cast<const uint8_t *>(AVIStreamGetFrame(g, int32_t(i)));
    if (!p) break;
    const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    // Copies a 40-byte header, 4 bytes per palette entry and the image bytes, so it assumes biSize
    // is 40.
    out.dibs.emplace_back(p, p + 40 + 4 * colours(h) + h->biSizeImage);
  }
  if (g) AVIStreamGetFrameClose(g);
  AVIStreamRelease(s);
  return out;
}

// A DIB's picture as red, green, blue, top row first.
std::vector<uint8_t> dib_rgb(const std::vector<uint8_t> &dib) {
  const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(dib.data());
  int32_t w = h->biWidth, ht = h->biHeight;
  // Rows are padded to 4 bytes. For example, 37 pixels at 24 bits is 111 bytes rounded up to 112,
  // and at 8 bits is 37 rounded up to 40.
  uint32_t bits = h->biBitCount, row = (uint32_t(w) * bits + 31) / 32 * 4;
  const uint8_t *pal = dib.data() + 40, *px = pal + 4 * colours(h);
  std::vector<uint8_t> out;
  // Rows are read from the last one back, so the output starts with the top row (for a positive
  // biHeight).
  for (int32_t y = ht - 1; y >= 0; y--)
    for (int32_t x = 0; x < w; x++) {
      const uint8_t *p = bits == 8 ? pal + 4 * px[size_t(y) * row + size_t(x)] : px + size_t(y) * row + 3 * size_t(x);
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
  return out;
}

TEST_F(OGFileTest, UncompressedAviFramesReadBackExactly) {
  for (bool true_colour : {true, false}) {
    SCOPED_TRACE(true_colour ? "32-bit" : "8-bit");
    Frames f{37, 23, 41, true_colour};
    constexpr uint32_t kCount = 5;
    // 25/2 gives 12.5 frames per second.
    OGFile *o = create("plain.avi", f, kCount, 25, 2);
    ASSERT_NE(o, nullptr);
    // For an AVI, display_name is the full path, where a still's is only its leaf.
    EXPECT_STREQ(o->display_name, dir.file("plain.avi").c_str());
    put_all(o, f, kCount);
    EXPECT_EQ(o->error_flag, 0u);
    EXPECT_EQ(o->frame_number, kCount);
    // bytes_written counts padded DIB rows. For example, 32-bit input becomes 24-bit, so 112 * 23
    // * 5 = 12880 bytes.
    uint32_t row = (uint32_t(37) * (true_colour ? 24 : 8) + 31) / 32 * 4;
    EXPECT_EQ(o->bytes_written, uint64_t(row) * 23 * kCount);
    uint64_t size = OGFileClose(o);
    EXPECT_EQ(size, avi_test::slurp_size(dir.file("plain.avi")));

    AviFrames got = read_avi(dir.file("plain.avi"));
    // The uncompressed stream's handler is 'DIB '.
    EXPECT_EQ(got.handler, ZUVO_FOURCC('D', 'I', 'B', ' '));
    ASSERT_EQ(got.count, kCount);
    ASSERT_EQ(got.dibs.size(), kCount);
    for (uint32_t i = 0; i < kCount; i++) EXPECT_TRUE(dib_rgb(got.dibs[i]) == f.rgb(i)) << i;
  }
}

TEST_F(OGFileTest, MotionJpegAviReadsInOurReaderAndInMjpegtools) {
  // Setting AVICompressor to MJPG makes the AVI output compress its frames.
  ASSERT_EQ(zuvo_profile_write_string("OLM Video Tools", "AVICompressor", "MJPG"), 0);
  Frames f{80, 48, 80, true};
  constexpr uint32_t kCount = 6;
  OGFile *o = create("mjpg.avi", f, kCount, 25, 1);  // mjpegtools reads 25 or 30000/1001
  ASSERT_NE(o, nullptr);
  // With a compressor set, the video stream is a separate stream from the uncompressed one.
  EXPECT_NE(o->video_stream, o->uncompressed_stream);
  put_all(o, f, kCount);
  EXPECT_EQ(o->error_flag, 0u);
  OGFileClose(o);

  AviFrames got = read_avi(dir.file("mjpg.avi"));
  EXPECT_EQ(got.handler, ZUVO_FOURCC('M', 'J', 'P', 'G'));
  ASSERT_EQ(got.dibs.size(), kCount);
  std::vector<uint8_t> raw;
  for (uint32_t i = 0; i < kCount; i++) {
    std::vector<uint8_t> seen = dib_rgb(got.dibs[i]), want = f.rgb(i);
    uint64_t diff = 0;
    for (size_t k = 0; k < want.size(); k++) diff += uint64_t(std::abs(int(seen[k]) - int(want[k])));
    // A mean difference of under 3 per byte is allowed for JPEG loss.
    EXPECT_LT(double(diff) / double(want.size()), 3.0) << i;
    // Bottom-up blue, green, red rows of what was written, for the independent check.
    for (int32_t y = 47; y >= 0; y--)
      for (int32_t x = 0; x < 80; x++) {
        const uint8_t *p = &want[(size_t(y) * 80 + size_t(x)) * 3];
        raw.insert(raw.end(), {p[2], p[1], p[0]});
      }
  }
  avi_test::spit(dir.file("mjpg.raw"), raw);
  // mjpeg_tools.py compares the AVI against mjpg.raw, given the size and the 6 frames.
  EXPECT_TRUE(avi_test::run(avi_test::python() + "mjpeg_tools.py check " + dir.file("mjpg.avi") + " " +
                            dir.file("mjpg.raw") + " 80 48 6"));
}

// The first amount covers about three quarters of a second. For example, at 8000 Hz that is 6000
// one-byte blocks, and at 22050 Hz it is 16540 blocks against 16537.5. Later amounts are one
// frame's worth: 22050 / 15 = 1470 blocks, or 5880 bytes. At 30000/1001 a frame is 1471.47 blocks,
// so its amounts move between 5884 and 5888.
TEST_F(OGFileTest, SoundRunsThreeQuartersOfASecondAhead) {
  struct Case {
    uint32_t num, den, rate, bits, channels, frames;
    std::vector<uint32_t> amounts;  // the first few
  } cases[] = {
      {15, 1, 22050, 16, 2, 30, {66160, 5880, 5880, 5880}},
      {30000, 1001, 44100, 16, 2, 40, {132304, 5884, 5884, 5888, 5884}},
      {10, 1, 8000, 8, 1, 12, {6000, 800, 800}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.num << "/" << c.den);
    Frames f{16, 8, 16, true};
    OGFile *o = create("sound.avi", f, c.frames, c.num, c.den);
    ASSERT_NE(o, nullptr);
    uint32_t block = c.bits * c.channels / 8;
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < c.frames; i++) {
      // Asked before each frame. This is the number of bytes the next sound put should carry.
      uint32_t amount = OGFilePutSoundAmount(o, c.rate, c.bits, c.channels);
      if (i < c.amounts.size()) {
        EXPECT_EQ(amount, c.amounts[i]) << i;
      }
      EXPECT_EQ(amount % block, 0u);
      std::vector<uint8_t> chunk(amount);
      // Bytes count up from the running total, so the order can be checked when the sound is read
      // back.
      for (uint32_t k = 0; k < amount; k++) chunk[k] = uint8_t(all.size() + k);
      all.insert(all.end(), chunk.begin(), chunk.end());
      OGFilePutSound(o, chunk.data(), amount);
      OGFilePut(o, f.pixels(i).data(), nullptr);
    }
    // The whole movie's sound, and no more.
    uint64_t expected = uint64_t(c.frames) * c.den * c.rate * block / c.num / block * block;
    EXPECT_EQ(o->sound_expected, expected);
    EXPECT_EQ(all.size(), expected);
    // Once the whole duration is written, further amounts are 0.
    EXPECT_EQ(OGFilePutSoundAmount(o, c.rate, c.bits, c.channels), 0u);
    EXPECT_EQ(o->error_flag, 0u);
    OGFileClose(o);

    PAVISTREAM s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, dir.file("sound.avi").c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
    AVISTREAMINFOA info;
    AVIStreamInfoA(s, &info, sizeof info);
    // dwInitialFrames is the first amount counted in blocks, for example 66160 / 4 = 16540.
    EXPECT_EQ(info.dwInitialFrames, c.amounts[0] / block);
    EXPECT_EQ(info.dwRate / info.dwScale, c.rate);
    WAVEFORMATEX wf;
    int32_t size = sizeof wf;
    AVIStreamReadFormat(s, 0, &wf, &size);
    EXPECT_EQ(wf.nChannels, c.channels);
    EXPECT_EQ(wf.wBitsPerSample, c.bits);
    std::vector<uint8_t> back(all.size() + 64);
    int32_t bytes = 0, samples = 0;
    // The read asks for every block, and back has 64 spare bytes of room.
    AVIStreamRead(s, 0, int32_t(all.size() / block), back.data(), int32_t(back.size()), &bytes, &samples);
    back.resize(size_t(bytes));
    EXPECT_TRUE(back == all);
    AVIStreamRelease(s);
  }
  // A format with no bytes per sample is refused once, with its message.
  g_messages.clear();
  Frames f{16, 8, 16, true};
  OGFile *o = create("nosound.avi", f, 3);
  ASSERT_NE(o, nullptr);
  // Zero bits gives a block of 0 bytes. After the refusal, even a valid format gets 0, and the
  // sound put adds no second message.
  EXPECT_EQ(OGFilePutSoundAmount(o, 22050, 0, 2), 0u);
  EXPECT_EQ(OGFilePutSoundAmount(o, 22050, 16, 2), 0u);
  OGFilePutSound(o, nullptr, 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, "Error creating the output sound track.");
  OGFileClose(o);
}

// The frames of a FLIC or AVI output as our readers count them; -1 when it does not read.
int32_t frames_in(const std::string &path) {
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".flc") == 0) {
    FlicFile *r = OLMFlicOpen(path.c_str());
    if (!r) return -1;
    int32_t n = int32_t(r->frame_count);
    OLMFlicClose(r);
    return n;
  }
  AviFrames got = read_avi(path);
  return got.count && got.dibs.size() == got.count ? int32_t(got.count) : -1;
}

// Runs body in a child process, under a file-size limit in bytes (0: none) whose signal is
// ignored, so that writes past it fail; the child's wait status.
template <typename F>
int in_child(rlim_t file_size_limit, F body) {
  // Runs in a child process, so a kill or a size limit does not affect the test runner.
  pid_t pid = fork();
  if (pid == 0) {
    if (file_size_limit) {
      // With SIGXFSZ ignored, a write past the limit fails instead of ending the child.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{file_size_limit, file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    body();
    // _exit leaves the child without running the parent's exit handlers or gtest's teardown.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct MovieKind {
  const char *leaf;
  bool true_colour;
};
// A FLIC, a 24-bit AVI and an 8-bit AVI, run through the same scenarios.
const MovieKind kMovieKinds[] = {{"movie.flc", false}, {"true.avi", true}, {"palette.avi", false}};

// A killed writer, or one stopped by the file-size limit, leaves the old output byte for byte;
// the temporary file a killed writer left is taken over by the next one.
TEST_F(OGFileTest, OutputsKilledOrCutShortLeaveTheOldOutput) {
  for (const MovieKind &k : kMovieKinds) {
    SCOPED_TRACE(k.leaf);
    Frames f{64, 48, 64, k.true_colour};
    // temp is the name that the writer uses until close.
    std::string path = dir.file(k.leaf), temp = path + ".tmp";
    OGFile *o = create(k.leaf, f, 1);
    ASSERT_NE(o, nullptr);
    put_all(o, f, 1);
    uint64_t size = OGFileClose(o);
    ASSERT_EQ(size, avi_test::slurp_size(path));
    const std::vector<uint8_t> old = slurp(path);
    // The old output fits under the 32 KB limit, so only the new one can reach it.
    ASSERT_LT(old.size(), 32768u);

    // 40 frames of noise are far past 32 KB.
    int status = in_child(32768, [&] {
      g_messages.clear();
      OGFile *c = create(k.leaf, f, 40);
      if (!c) _exit(1);
      put_all(c, f, 40);
      // The child's exit code tells which check failed: 1 for no create, 2 for no error flag, 3
      // for a nonzero close, 4 for the wrong message.
      if (!c->error_flag) _exit(2);
      // A failed output's close returns 0.
      if (OGFileClose(c) != 0) _exit(3);
      bool said = g_messages.size() == 1 && g_messages[0].kind == 2 &&
                  g_messages[0].text == "Error writing the output file " + path + ".";
      _exit(said ? 0 : 4);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(slurp(path) == old);
    // After the cut-short write, neither a new file nor its .tmp remains.
    EXPECT_FALSE(exists(temp));

    status = in_child(0, [&] {
      OGFile *c = create(k.leaf, f, 5);
      if (!c) _exit(1);
      put_all(c, f, 5);
      // SIGKILL skips close, so the .tmp file is left behind.
      kill(getpid(), SIGKILL);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(slurp(path) == old);
    EXPECT_TRUE(exists(temp));

    g_messages.clear();
    o = create(k.leaf, f, 3);
    // A new writer must take over the dead writer's .tmp file instead of being refused.
    ASSERT_NE(o, nullptr) << "the dead writer's temporary file is taken over";
    put_all(o, f, 3);
    size = OGFileClose(o);
    EXPECT_EQ(size, avi_test::slurp_size(path));
    EXPECT_EQ(frames_in(path), 3);
    EXPECT_FALSE(exists(temp));
    // The takeover reports nothing.
    EXPECT_TRUE(g_messages.empty());
  }
}

// A second writer of a name is refused while the first writes; the first's file is whole, and
// its close gives that file's size.
TEST_F(OGFileTest, SecondWriterOfAnOutputIsRefused) {
  for (const MovieKind &k : kMovieKinds) {
    SCOPED_TRACE(k.leaf);
    g_messages.clear();
    Frames f{64, 48, 64, k.true_colour};
    std::string path = dir.file(k.leaf);
    OGFile *first = create(k.leaf, f, 3);
    ASSERT_NE(first, nullptr);
    put_all(first, f, 2);
    // While the first writer holds the .tmp file, a second create is refused.
    EXPECT_EQ(create(k.leaf, f, 5), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text,
              "Another program is writing " + path + " right now (its temporary file is in use).");
    EXPECT_EQ(g_messages[0].kind, 2);
    OGFilePut(first, f.pixels(2).data(), f.palette(2).data());
    uint64_t size = OGFileClose(first);
    EXPECT_EQ(size, avi_test::slurp_size(path));
    // The first writer's file has all 3 of its frames.
    EXPECT_EQ(frames_in(path), 3);
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}

// Stills stopped by the file-size limit (a full disk) are reported, and older stills of their
// names stay as they were.
TEST_F(OGFileTest, StillsCutShortLeaveTheOlderStills) {
  // Small stills stay under the 1000-byte limit, while 64x48 stills go past it.
  Frames small{6, 4, 6, true}, large{64, 48, 64, true};
  OGFile *o = create("cut.bmp", small, 3);
  ASSERT_NE(o, nullptr);
  put_all(o, small, 3);
  OGFileClose(o);
  std::vector<std::vector<uint8_t>> old;
  for (const char *leaf : {"cut0.bmp", "cut1.bmp", "cut2.bmp"}) old.push_back(slurp(dir.file(leaf)));
  ASSERT_LT(old[0].size(), 1000u);

  int status = in_child(1000, [&] {
    g_messages.clear();
    OGFile *c = create("cut.bmp", large, 3);
    if (!c) _exit(1);
    put_all(c, large, 3);
    OGFileClose(c);
    std::vector<std::string> want;
    for (const char *leaf : {"cut0.bmp", "cut1.bmp", "cut2.bmp"})
      want.push_back("Error writing the output file " + dir.file(leaf) + ".");
    want.push_back("3 of the 3 still images could not be written.");
    std::vector<std::string> said;
    // Reports of other kinds become "kind N", so any of them fails the comparison.
    for (const Message &m : g_messages) said.push_back(m.kind == 2 ? m.text : "kind " + std::to_string(m.kind));
    _exit(said == want ? 0 : 2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  int i = 0;
  for (const char *leaf : {"cut0.bmp", "cut1.bmp", "cut2.bmp"}) {
    // Each older still keeps its bytes, and no .tmp file is left behind.
    EXPECT_TRUE(slurp(dir.file(leaf)) == old[size_t(i++)]) << leaf;
    EXPECT_FALSE(exists(dir.file(std::string(leaf) + ".tmp"))) << leaf;
  }
}

}  // namespace
