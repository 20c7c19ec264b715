// List files and numbered sequences: the entries in the order they are delivered, and lists
// opened as inputs whose entries are raw frame files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/input/gfile_internal.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/rawb_writer.h"
#include "tests/support/temp_dir.h"
#include "util/olmfile.h"

using namespace gfiletest;

namespace {

// One answer of GFileListNext: the name it wrote, the first and last frame it set, and its return
// value; equality compares all four, so a test fails on any one of them.
struct Entry {
  std::string name;
  int32_t first, last;
  int result;
  bool operator==(const Entry &o) const {
    return name == o.name && first == o.first && last == o.last && result == o.result;
  }
};

// Lets gtest print an Entry in a failure message as {name first-last -> result}.
std::ostream &operator<<(std::ostream &os, const Entry &e) {
  return os << "{" << e.name << " " << e.first << "-" << e.last << " -> " << e.result << "}";
}

// A record as GFileOpen leaves it before the list probe: a name, maybe a list file.
struct Lister {
  // Value-initialised, so every field the constructor does not set starts at zero, list_file among
  // them when no list file is given.
  GFile g{};
  // program_file and repeat_count start at -1; only when list_file is non-empty is the list file
  // opened for reading, with a 4096-byte buffer, so the pattern tests work from the name alone.
  explicit Lister(const std::string &name, const std::string &list_file = "") {
    std::strcpy(g.name, name.c_str());
    g.program_file = -1;
    g.repeat_count = -1;
    if (!list_file.empty()) g.list_file = OLMFileOpen(4096, list_file.c_str(), OLMFILE_READ);
  }
  ~Lister() { OLMFileClose(g.list_file); }
  // One call of GFileListNext into a buffer of GFILE_ENTRY_SIZE bytes; first, last and the return
  // value are taken as that call leaves them.
  Entry Next() {
    char name[GFILE_ENTRY_SIZE];
    int32_t first, last;
    int r = GFileListNext(name, &g, &first, &last);
    return {name, first, last, r};
  }
  // n calls in a row on the same record, so whatever GFileListNext keeps in g between calls (pass
  // position, plays left) carries from one answer to the next.
  std::vector<Entry> Take(int n) {
    std::vector<Entry> out;
    for (int i = 0; i < n; i++) out.push_back(Next());
    return out;
  }
};

// A run of ? holds the number zero-padded to its width and grows leftwards when the number needs
// more digits (a8 to a12 with one ?); *a-b counts from a to b, downwards when b is below a.
TEST(GFileListNext, NumberSequences) {
  struct Case {
    const char *pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"shot???.tga*5-7", {"shot005.tga", "shot006.tga", "shot007.tga"}},
      {"shot???.tga*9-7", {"shot009.tga", "shot008.tga", "shot007.tga"}},  // downwards
      {"a?.x*8-12", {"a8.x", "a9.x", "a10.x", "a11.x", "a12.x"}},           // digits grow left
      {"n??.x*0-0", {"n00.x"}},
      {"n??.x*3-3", {"n03.x"}},
      {"/d/s1/f??.x*2-1", {"/d/s1/f02.x", "/d/s1/f01.x"}},  // no switches in the own name
  };
  // A new Lister for each pattern, so no state from the previous case reaches this one.
  for (const Case &c : cases) {
    Lister l(c.pattern);
    std::vector<Entry> want;
    for (const std::string &n : c.names) want.push_back({n, 0, 0, 1});
    want.push_back({"", 0, 0, 0});  // the sequence has run once
    want.push_back({c.names[0], 0, 0, 1});  // and starts over
    EXPECT_EQ(l.Take(int(want.size())), want) << c.pattern;
  }
}

// Without an end a sequence runs until a number has no file; 4 is missing here, so 5 is never
// reached.
TEST(GFileListNext, ASequenceWithoutAnEndStopsAtItsFirstMissingFile) {
  zuvotest::TempDir dir("gfile_seq");
  for (int i : {1, 2, 3, 5}) zuvotest::WriteText(dir.file("f00" + std::to_string(i) + ".x"), "x");
  // With no *number part the sequence starts at 1.
  Lister open_ended(dir.file("f???.x"));
  EXPECT_EQ(open_ended.Take(4), (std::vector<Entry>{{dir.file("f001.x"), 0, 0, 1},
                                                    {dir.file("f002.x"), 0, 0, 1},
                                                    {dir.file("f003.x"), 0, 0, 1},
                                                    {"", 0, 0, 0}}));
  Lister from_two(dir.file("f???.x*2"));
  EXPECT_EQ(from_two.Take(3), (std::vector<Entry>{{dir.file("f002.x"), 0, 0, 1},
                                                  {dir.file("f003.x"), 0, 0, 1},
                                                  {"", 0, 0, 0}}));
  // f000.x is written only now, after the two Listers above have taken their entries.
  zuvotest::WriteText(dir.file("f000.x"), "x");
  Lister from_zero(dir.file("f???.x*0"));
  EXPECT_EQ(from_zero.Take(5), (std::vector<Entry>{{dir.file("f000.x"), 0, 0, 1},
                                                   {dir.file("f001.x"), 0, 0, 1},
                                                   {dir.file("f002.x"), 0, 0, 1},
                                                   {dir.file("f003.x"), 0, 0, 1},
                                                   {"", 0, 0, 0}}));
  // With an end every number is delivered, missing or not.
  Lister closed(dir.file("f???.x*3-5"));
  // The second entry of 3-5 is f004.x, which was never written.
  EXPECT_EQ(closed.Take(3)[1], (Entry{dir.file("f004.x"), 0, 0, 1}));
}

// Comment lines, empty lines and lines of blanks with a CRLF ending are skipped; /L3 gives three
// plays, the first returning 0 and each repeat 1; /S alone leaves last as GFILE_LIST_LAST; quotes
// keep a name's spaces; switches may come before the name and in lower case; the last line needs
// no newline.
TEST(GFileListNext, ListLines) {
  zuvotest::TempDir dir("gfile_lines");
  std::string list = dir.file("a.lst");
  zuvotest::WriteText(list,
                      "# a comment with /S-5\n"
                      "intro.avi /L3\n"
                      "\n"
                      "   \r\n"
                      "clip.raw /S10 /E20\r\n"
                      "\"/srv/s1/movie one.avi\" /S2\n"
                      "/data/l2/e5.avi\n"
                      "shot???.tga*1-2 /L2\n"
                      "/s3 /e4 back.raw\n"
                      "last.raw");
  Lister l("a.lst", list);
  // Plain entries return 0, repeats and sequence members 1; after the end-of-pass answer the list
  // reads again from its first line.
  std::vector<Entry> want = {
      {"intro.avi", 0, 0, 0},  {"intro.avi", 0, 0, 1}, {"intro.avi", 0, 0, 1},
      {"clip.raw", 10, 20, 0}, {"/srv/s1/movie one.avi", 2, GFILE_LIST_LAST, 0},
      {"/data/l2/e5.avi", 0, 0, 0},  // path pieces are not switches
      {"shot001.tga", 0, 0, 1}, {"shot002.tga", 0, 0, 1},
      {"shot001.tga", 0, 0, 1}, {"shot002.tga", 0, 0, 1},  // /L2 plays the sequence twice
      {"back.raw", 3, 4, 0},   {"last.raw", 0, 0, 0},
      {"", 0, 0, 0},           // the end of the pass: the file is set back
      {"intro.avi", 0, 0, 0},
  };
  EXPECT_EQ(l.Take(int(want.size())), want);
}

// A negative /S or /E is refused with -1 and first and last left at 0; the name is still written.
TEST(GFileListNext, LinesThatCannotBeEntries) {
  zuvotest::TempDir dir("gfile_bad_lines");
  std::string list = dir.file("a.lst");
  std::string long_name(200, 'n');
  zuvotest::WriteText(list, "neg.raw /S-2\nneg.raw /E-1\n" + long_name + " /L2\n" +
                                std::string(200, 'p') + "???.x*1-2\n");
  Lister l("a.lst", list);
  EXPECT_EQ(l.Next(), (Entry{"neg.raw", 0, 0, -1}));
  EXPECT_EQ(l.Next(), (Entry{"neg.raw", 0, 0, -1}));
  // A long name is delivered whole, for GFileOpen to refuse.
  EXPECT_EQ(l.Next(), (Entry{long_name, 0, 0, 0}));
  // The repeat of the long name comes next and returns 1 like any other repeat.
  EXPECT_EQ(l.Next(), (Entry{long_name, 0, 0, 1}));
  EXPECT_EQ(l.Next().result, -1);  // a pattern longer than its field
}

// Each test gets its own temporary directory; Rawb writes a raw frame file (default rate value
// 4000, that is 25/1) and List writes a list file's text.
class GFileListOpen : public ::testing::Test {
 protected:
  zuvotest::TempDir dir{"gfile_list"};
  std::string Rawb(const std::string &leaf, uint32_t count, uint32_t w, uint32_t h, int32_t rate = 4000) {
    std::string path = dir.file(leaf);
    EXPECT_TRUE(WriteRawb(path, count, w, h, rate));
    return path;
  }
  std::string List(const std::string &leaf, const std::string &text) {
    std::string path = dir.file(leaf);
    zuvotest::WriteText(path, text);
    return path;
  }
};

// Frames add up (100 + 50 = 150); width and height are each the largest over the members (32 from
// a, 40 from b); the rate is the first member's; file_size adds the members' sizes, 20 + 20 = 40.
// The empty-named last notice is the end of the pass, after which the list file is left at
// position 0.
TEST_F(GFileListOpen, EntriesAddUpTheirFramesAndSizes) {
  std::string a = Rawb("a.raw", 100, 32, 16, 4000);  // 25/1
  std::string b = Rawb("b.raw", 50, 8, 40, 2000);    // 50/1
  std::string list = List("two.LST", a + "\n" + b + "\n");
  GFilePtr g = Open(list);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_LIST));
  EXPECT_STREQ(g->type_name, "List");
  EXPECT_EQ(g->name, list);
  EXPECT_EQ(g->frame_count, 150u);
  EXPECT_EQ(g->output_frame_count, 150u);
  EXPECT_EQ(g->source_width, 32u);  // the largest member sizes
  EXPECT_EQ(g->source_height, 40u);
  EXPECT_EQ(g->source_rate_num, 25u);  // the first member's rate
  EXPECT_EQ(g->file_size, 40u);
  EXPECT_EQ(g->bits_per_pixel, 8u);
  EXPECT_EQ(Texts(OLM_MESSAGE_NOTICE),
            (std::vector<std::string>{"Opening " + a + "...", "Opening " + b + "...", "Opening ..."}));
  ASSERT_NE(g->list_file, nullptr);
  EXPECT_EQ(OLMFileGetPos(g->list_file), 0u);
}

// /S3 /E5 gives frames 3 to 5; /S8 alone runs to the end, 8, 9 and 10; a commented line opens
// nothing. With width -1500 each member is halved to 32, and the list keeps 32 rather than halving
// again to 16.
TEST_F(GFileListOpen, RangesRepeatsAndScaledMembers) {
  std::string a = Rawb("a.raw", 10, 64, 48);
  struct Case {
    std::string line;
    int32_t width;
    uint32_t frames, w, h;
  } cases[] = {
      {a + " /L3", 0, 30, 64, 48},
      {a + " /S3 /E5", 0, 3, 64, 48},
      {a + " /S8", 0, 3, 64, 48},
      {"\n# only " + a + "\n" + a, 0, 10, 64, 48},
      {a, -1500, 10, 32, 48},  // members are scaled one by one, the list is not scaled again
  };
  for (const Case &c : cases) {
    std::string list = List("l.lst", c.line);
    Args args;
    args.width = c.width;
    GFilePtr g = Open(list, args);
    ASSERT_NE(g, nullptr) << c.line;
    EXPECT_EQ(g->frame_count, c.frames) << c.line;
    EXPECT_EQ(g->source_width, c.w) << c.line;
    EXPECT_EQ(g->scaled_width, c.w) << c.line;
    EXPECT_EQ(g->scaled_height, c.h) << c.line;
  }
}

// Plays of an entry are counted from its first: each is reported as opened, up to a thousand,
// so that two billion of them take no longer than one.
TEST_F(GFileListOpen, HugeRepeatCountsOpenTheEntryOnce) {
  // Each member's size is measured by an open of its own, for the sums below.
  std::string a = Rawb("a.raw", 10, 8, 8), b = Rawb("b.raw", 1, 8, 8);
  const uint64_t size_a = Open(a)->file_size, size_b = Open(b)->file_size;
  GFilePtr g = Open(List("l.lst", a + " /L3\n" + b + "\n"));
  ASSERT_NE(g, nullptr);
  // Three plays of 10 frames and one of 1: 31.
  EXPECT_EQ(g->frame_count, 31u);
  EXPECT_EQ(g->file_size, 3 * size_a + size_b);
  const std::string open_a = "Opening " + a + "...";
  EXPECT_EQ(Texts(OLM_MESSAGE_NOTICE),
            (std::vector<std::string>{open_a, open_a, open_a, "Opening " + b + "...", "Opening ..."}));
  g = Open(List("l.lst", a + " /L2000000000\n" + b + "\n"));
  ASSERT_NE(g, nullptr);
  // Two billion plays of 10 frames do not fit, so the count stops at GFILE_LAST_FRAME.
  EXPECT_EQ(g->frame_count, uint32_t(GFILE_LAST_FRAME));  // as many as an input can count
  EXPECT_EQ(g->file_size, 2000000000 * size_a + size_b);
  // Only the first thousand plays are reported, however many there are.
  std::vector<std::string> notices(1000, open_a);
  notices.push_back("Opening " + b + "...");
  notices.push_back("Opening ...");
  EXPECT_EQ(Texts(OLM_MESSAGE_NOTICE), notices);
}

TEST_F(GFileListOpen, NumberedSequencesInBothDirections) {
  // Files 1 to 4 are left out, so the open-ended sequence from 0 stops after shot000; every file
  // holds 2 frames, hence frame_count twice the entries.
  for (int i : {0, 5, 6, 7, 8, 9}) Rawb("shot00" + std::to_string(i) + ".raw", 2, 8, 8);
  struct Case {
    std::string pattern;
    std::vector<int> order;
  } cases[] = {
      {"shot???.raw*5-7", {5, 6, 7}},
      {"shot???.raw*9-7", {9, 8, 7}},
      {"shot???.raw*6", {6, 7, 8, 9}},  // open-ended: up to the first missing file
      {"shot???.raw*0", {0}},
  };
  for (const Case &c : cases) {
    GFilePtr g = Open(dir.file(c.pattern));
    ASSERT_NE(g, nullptr) << c.pattern;
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_LIST));
    EXPECT_EQ(g->frame_count, 2 * c.order.size()) << c.pattern;
    std::vector<std::string> want;
    for (int n : c.order) want.push_back("Opening " + dir.file("shot00" + std::to_string(n) + ".raw") + "...");
    want.push_back("Opening ...");
    EXPECT_EQ(Texts(OLM_MESSAGE_NOTICE), want) << c.pattern;
  }
}

// Each list gives exactly one error; missing.lst is never written, self.lst names itself, and a
// refused member (missing, negative start, overlong name) is named in the message.
TEST_F(GFileListOpen, ListsThatDoNotOpen) {
  std::string a = Rawb("a.raw", 10, 8, 8);
  struct Case {
    std::string leaf, text;
    std::string error;  // the one error message
  } cases[] = {
      {"empty.lst", "", "No files in the list file."},
      {"comments.lst", "# nothing\n\n# here\n", "No files in the list file."},
      {"missing.lst", "", "Error opening: " + dir.file("missing.lst")},
      {"gap.lst", a + "\n" + dir.file("gone.raw") + "\n", "Error opening: " + dir.file("gone.raw")},
      {"neg.lst", a + " /S-3\n", "Error opening: " + a},
      {"long.lst", std::string(150, 'x') + ".raw\n", "Error opening: " + std::string(150, 'x') + ".raw"},
      {"self.lst", dir.file("self.lst"), "Error opening: " + dir.file("self.lst")},
  };
  for (const Case &c : cases) {
    std::string path = dir.file(c.leaf);
    if (c.leaf != "missing.lst") List(c.leaf, c.text);
    EXPECT_EQ(Open(path), nullptr) << c.leaf;
    EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{c.error}) << c.leaf;
  }
  // When no file of a closed sequence exists, the error names its first number, nothing001.raw.
  GFilePtr none = Open(dir.file("nothing???.raw*1-3"));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + dir.file("nothing001.raw")});
}

// Two calls take a's first and second play; after the reset all three plays of a come again, then
// b, then the empty end-of-pass name.
TEST_F(GFileListOpen, ResetStartsTheListOverWithoutPendingRepeats) {
  std::string a = Rawb("a.raw", 1, 8, 8), b = Rawb("b.raw", 1, 8, 8);
  GFilePtr g = Open(List("l.lst", a + " /L3\n" + b + "\n"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->frame_count, 4u);
  char name[GFILE_ENTRY_SIZE];
  int32_t first, last;
  GFileListNext(name, g.get(), &first, &last);
  GFileListNext(name, g.get(), &first, &last);  // the second play of a
  GFileReset(g.get());
  std::vector<std::string> names;
  for (int i = 0; i < 5; i++) {
    GFileListNext(name, g.get(), &first, &last);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{a, a, a, b, ""}));
}

}  // namespace
