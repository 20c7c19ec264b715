#include "util/text_shared.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A modifiable copy of a text with room to spare.
struct Buf {
  char s[512];
  explicit Buf(const std::string &t) {
    std::memset(s, 0, sizeof s);
    std::memcpy(s, t.data(), t.size());
  }
  std::string str() const { return s; }
};

TEST(Text, Trimming) {
  struct Case {
    std::string in, trim, triml;
  } cases[] = {
      {"  a b  ", "a b", "a b  "},
      {"\x01\t x\x7f", "x\x7f", "x\x7f"},
      // Bytes from 128 on are letters (UTF-8 names): only the ASCII blanks and controls go.
      {"\x80\xff" "abc" "\xa0", "\x80\xff" "abc" "\xa0", "\x80\xff" "abc" "\xa0"},
      {" \xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv\t", "\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv",
       "\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv\t"},
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const Case &c : cases) {
    Buf a(c.in), b(c.in), l(c.in);
    Trim(a.s);
    TrimAscii(b.s);
    TrimL(l.s);
    EXPECT_EQ(a.str(), c.trim);
    EXPECT_EQ(b.str(), c.trim);
    EXPECT_EQ(l.str(), c.triml);
  }
}

TEST(Text, Words) {
  struct Case {
    bool quoted;
    std::string in, word, rest;
  } cases[] = {
      {false, "a , b", "a ,", "b"},
      {false, "a,b c", "a,b", "c"},
      {false, "  one two  ", "one", "two  "},
      {false, "   ", "", ""},
      {true, "\"my file.zuv\" next", "my file.zuv", "next"},
      {true, "\"unclosed text", "\"unclosed text", ""},
      {true, " \" padded \"x ", "padded", "x"},
      {true, "plain rest ", "plain", "rest"},
      // UTF-8 names are words of their own letters ("семь дней.zuv", "семь.zuv" and "/L2").
      {true, "\"\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c \xd0\xb4\xd0\xbd\xd0\xb5\xd0\xb9.zuv\" x",
       "\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c \xd0\xb4\xd0\xbd\xd0\xb5\xd0\xb9.zuv", "x"},
      {false, "\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv /L2", "\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv", "/L2"},
  };
  for (const Case &c : cases) {
    Buf t(c.in);
    char word[512];
    if (c.quoted) GetAndRemoveFirstQuoted(word, t.s);
    else GetAndRemoveFirst(word, t.s);
    EXPECT_EQ(std::string(word), c.word) << c.in;
    EXPECT_EQ(t.str(), c.rest) << c.in;
  }
  // The bounded form cuts.
  Buf t("abcdefgh rest");
  char small[4];
  GetAndRemoveFirstN(small, sizeof small, t.s);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(t.str(), "rest");
}

TEST(Text, QuotesAndSeparators) {
  struct Case {
    std::string in, unquoted, slashed;
  } cases[] = {
      {" \"a b\" ", "a b", "\"a b\"/"},
      {"\"", "\"", "\"/"},
      {"\"\"", "", "\"\"/"},
      {"/srv/", "/srv/", "/srv/"},
      {"  ", "", ""},
  };
  for (const Case &c : cases) {
    Buf q(c.in), s(c.in);
    RemoveQuotes(q.s);
    AddBackslash(s.s);
    EXPECT_EQ(q.str(), c.unquoted) << c.in;
    EXPECT_EQ(s.str(), c.slashed) << c.in;
  }
}

TEST(Switches, Flags) {
  struct Case {
    std::string in;
    char letter;
    uint8_t found;
    std::string rest;
  } cases[] = {
      {"/Q5", 'Q', 0, "/Q5"},
      {"/Q-", 'Q', 1, "-"},
      {"a /q b", 'Q', 1, "a  b"},
      {"x/Q", 'Q', 1, "x"},
      {"/q", 'q', 0, "/q"},
      {"\"/srv/Q/a.zuv\" /Q", 'Q', 1, "\"/srv/Q/a.zuv\" "},
      {"\"/Q x\"", 'Q', 0, "\"/Q x\""},
  };
  for (const Case &c : cases) {
    Buf t(c.in);
    EXPECT_EQ(GetSwitch(t.s, c.letter), c.found) << c.in;
    EXPECT_EQ(t.str(), c.rest) << c.in;
  }
}

TEST(Switches, Numbers) {
  struct Case {
    std::string in;
    char letter;
    int32_t want;
    std::string rest;
  } cases[] = {
      {"/x5", 'X', 5, ""},
      {"/x5", 'x', -1, "/x5"},
      {"a /L-12b", 'L', -12, "a b"},
      {"/L /L7", 'L', 7, "/L "},
      {"/L-", 'L', -1, "/L-"},
      {"\"/L3\" /L4", 'L', 4, "\"/L3\" "},
      {"/L4294967297", 'L', 1, ""},
  };
  for (const Case &c : cases) {
    Buf t(c.in);
    EXPECT_EQ(GetSwitchNum(t.s, c.letter, -1), c.want) << c.in;
    EXPECT_EQ(t.str(), c.rest) << c.in;
  }
}

TEST(Switches, Fractions) {
  struct Case {
    std::string in;
    uint32_t num, den;
    std::string rest;
  } cases[] = {
      {"/R29.97 x", 2997, 100, " x"},
      {"/r30;1.001/Q", 30000, 1001, "/Q"},
      {"/R-7", uint32_t(-7), 1, ""},
      {"/R.5", 9, 9, "/R.5"},  // the value must begin with a digit or '-' and a digit
      {"a", 9, 9, "a"},
  };
  for (const Case &c : cases) {
    Buf t(c.in);
    uint32_t n = 0, d = 0;
    GetSwitchFractional(t.s, 'R', &n, &d, 9, 9);
    EXPECT_EQ(n, c.num) << c.in;
    EXPECT_EQ(d, c.den) << c.in;
    EXPECT_EQ(t.str(), c.rest) << c.in;
  }
}

TEST(Switches, Strings) {
  struct Case {
    std::string in;
    uint8_t found;
    std::string value, rest;
  } cases[] = {
      {"/Oout.zuv /Q", 1, "out.zuv", " /Q"},
      {"/O\"my out.zuv\" x", 1, "my out.zuv", " x"},
      {"/O\"open end", 1, "open end", ""},
      {"/O x", 0, "dflt", "/O x"},
      {"/O", 0, "dflt", "/O"},
      {"a/Ob/c", 1, "b", "a/c"},
      {"\"/Oquoted\" /Onext", 1, "next", "\"/Oquoted\" "},
      {"/O\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv x", 1, "\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv", " x"},
  };
  for (const Case &c : cases) {
    Buf t(c.in);
    char value[512];
    EXPECT_EQ(GetSwitchStr(t.s, 'O', value, "dflt"), c.found) << c.in;
    EXPECT_EQ(std::string(value), c.value) << c.in;
    EXPECT_EQ(t.str(), c.rest) << c.in;
  }
  Buf t("/Oabcdef");
  char small[4];
  EXPECT_EQ(GetSwitchStrN(t.s, 'O', small, sizeof small, "x"), 1);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(t.str(), "");
}

TEST(Switches, MinusSwitchesAndLeftovers) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/L5 a.zuv /L2 /-L", " a.zuv  "},
      {"/T\"a b\" x /-T", " x "},
      {"abc /-", "abc "},
      {"/l1 /L2 /-l /L3", "   /L3"},
      {"\"/srv/x /-L\" /L1", "\"/srv/x /-L\" /L1"},
      {"/L1 /Q /-L/-Q", "  "},
  };
  for (const Case &c : cases) {
    Buf t(c.in);
    RemoveMinusSwitches(t.s);
    EXPECT_EQ(t.str(), c.out) << c.in;
  }
  EXPECT_EQ(FindLeftoverSwitch("\"/srv/a.zuv\" x"), nullptr);
  const char *t = "\"/srv/a.zuv\" /Z";
  EXPECT_EQ(FindLeftoverSwitch(t), t + 13);
}

TEST(Numbers, Atofr) {
  struct Case {
    std::string in;
    uint32_t num, den;
    size_t read;
  } cases[] = {
      {"29.97", 2997, 100, 5},   {"23.976", 2997, 125, 6}, {"-7", uint32_t(-7), 1, 2},
      {"30;0", 30, 1, 4},        {"x", 0, 1, 0},           {"12.5", 25, 2, 4},
      {"30;1.001", 30000, 1001, 8}, {"5.", 5, 1, 2},       {"5;", 5, 1, 2},
      {"5;x", 5, 1, 2},
      // Integer digits stop before they overflow; excess fraction digits are dropped.
      {"99999999999", 999999999, 1, 9},
      {"3.14159265358979", 3141592653u, 1000000000, 16},
      {"4294967295;4294967295", 1, 1, 21},
  };
  for (const Case &c : cases) {
    uint32_t n = 0, d = 0;
    const char *end = atofr(c.in.c_str(), &n, &d);
    EXPECT_EQ(n, c.num) << c.in;
    EXPECT_EQ(d, c.den) << c.in;
    EXPECT_EQ(size_t(end - c.in.c_str()), c.read) << c.in;
  }
}

TEST(Numbers, Gcd) {
  struct Case {
    uint32_t n, d, want_n, want_d;
  } cases[] = {{0, 5, 0, 5}, {5, 0, 5, 0}, {50, 10, 5, 1}, {0xFFFFFFFE, 4, 0x7FFFFFFF, 2}};
  for (const Case &c : cases) {
    uint32_t n = c.n, d = c.d;
    GCDNums(&n, &d);
    EXPECT_EQ(n, c.want_n);
    EXPECT_EQ(d, c.want_d);
  }
}

TEST(Numbers, Texts) {
  char buf[64];
  struct U {
    uint32_t v;
    const char *text;
  } u[] = {{0, "0"}, {0xFFFFFFFF, "-1"}, {0x80000000, "-2147483648"}, {123, "123"}};
  for (const U &c : u) {
    char *end = U32toa(buf, c.v);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(end, buf + std::strlen(c.text));
  }
  struct A {
    const char *text;
    int32_t v;
  } a[] = {{"  42x", 42}, {"-17", -17}, {"+5", 5}, {"abc", 0}, {"", 0}, {"4294967295", -1}};
  for (const A &c : a) EXPECT_EQ(atoU32(c.text), c.v) << c.text;
  struct C {
    uint64_t v;
    const char *text;
  } cn[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
            {~uint64_t(0), "18,446,744,073,709,551,615"}};
  for (const C &c : cn) EXPECT_STREQ(CommaNum(buf, c.v), c.text);
  const char *s = "abc";
  EXPECT_EQ(findchar(s, 'b'), s + 1);
  EXPECT_EQ(findchar(s, 0), s + 3);
  EXPECT_EQ(findchar(s, 'z'), nullptr);
}

TEST(Numbers, FrameRate) {
  struct Case {
    int32_t rate;
    uint32_t period;
  } cases[] = {{30, 3333}, {-40, 4000}, {-2000, 2000}, {100000, 5}, {200000, 5}, {0, 0},
               {-1500, 150000}, {-1501, 1501}, {-1, 100}, {INT_MIN, 2147483648u}, {-3, 300}};
  for (const Case &c : cases) EXPECT_EQ(MakeFrameRate(c.rate), c.period) << c.rate;
}

TEST(Numbers, ElapsedTime) {
  struct Case {
    uint32_t ms;
    const char *text;
  } cases[] = {{1, "1 millisecond"},         {999, "999 milliseconds"},
               {1000, "1 second"},           {59999, "59 seconds"},
               {60000, "1 minute 0 seconds"}, {3599999, "59 minutes 59 seconds"},
               {3600000, "1 hour 0 minutes"}, {7260000, "2 hours 1 minute"},
               {0, "0 milliseconds"},        {0xFFFFFFFF, "1193 hours 2 minutes"}};
  char buf[64];
  for (const Case &c : cases) EXPECT_STREQ(GetElapsedTime(buf, c.ms), c.text);
}

TEST(Paths, ExtensionsTempNamesFrameNumbers) {
  EXPECT_EQ(HasExtension("dir.x/file"), nullptr);
  const char *abc = "a.b.c";
  EXPECT_EQ(HasExtension(abc), abc + 3);
  const char *dot = ".rc";
  EXPECT_EQ(HasExtension(dot), dot);

  char buf[OLM_PATH_SIZE];
  EXPECT_STREQ(GetTempName(buf, "/tmp/", "TMP", 0x12345678), "/tmp/TMPFEDCB.AAA");
  EXPECT_STREQ(GetTempName(buf, "", "", 0), "AAAAAAAA.AAA");
  EXPECT_STREQ(GetTempName(buf, "d/", "LONGPREFIX", 0xF), "d/LONGPREF.AAA");

  struct F {
    const char *pattern;
    uint32_t n;
    const char *out;
  } f[] = {{"img??.bmp", 7, "img07.bmp"}, {"img??.bmp", 123, "img123.bmp"},
           {"img.bmp", 5, "img.bmp"},     {"?a?", 12345, "1234a5"}};
  for (const F &c : f) {
    InsertFrameNumber(buf, c.pattern, c.n);
    EXPECT_STREQ(buf, c.out) << c.pattern << " " << c.n;
  }
  EXPECT_EQ(CompareNoCase("ABC\0x", "abc\0y", 4), 0);
  EXPECT_EQ(CompareNoCase("ABC\0x", "abc\0y", 5), -1);
  EXPECT_EQ(CompareNoCase("b", "A", 1), 1);
}

class PathsOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
    root_ = testing::TempDir() + "text_paths_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + root_ + "/sub dir' && touch '" + root_ + "/sub dir/m.v.zuv'").c_str()), 0);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    char real[4096];
    ASSERT_NE(getcwd(real, sizeof real), nullptr);
    root_ = real;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(saved_.c_str()), 0);
    system(("rm -rf '" + root_ + "'").c_str());
    OLMTextSetUi(nullptr);
  }
  std::string cwd() {
    char c[4096];
    return getcwd(c, sizeof c) ? c : "";
  }
  std::string saved_, root_;
};

TEST_F(PathsOnDisk, FullPathsAndDirectories) {
  char p[OLM_PATH_SIZE];
  std::strcpy(p, "sub dir/../sub dir/./m.v.zuv");
  ExpandFileName(p);
  EXPECT_EQ(std::string(p), root_ + "/sub dir/m.v.zuv");
  std::strcpy(p, "x");
  EXPECT_EQ(GetDrive(p), '/');

  std::strcpy(p, " sub dir/ ");
  EXPECT_EQ(IsDirectory(p, 0), 1);
  EXPECT_EQ(std::string(p), root_ + "/sub dir");
  EXPECT_EQ(cwd(), root_);
  std::strcpy(p, "sub dir/m.v.zuv");
  EXPECT_EQ(IsDirectory(p, 0), 0);
  std::strcpy(p, "sub dir");
  EXPECT_EQ(IsDirectory(p, 1), 1);
  EXPECT_EQ(cwd(), root_ + "/sub dir");
  std::strcpy(p, "/");
  EXPECT_EQ(IsDirectory(p, 0), 1);
  EXPECT_STREQ(p, "/");

  // A full path longer than the buffer holds leaves the name alone.
  std::string deep(250, 'a');
  std::strcpy(p, deep.c_str());
  ExpandFileName(p);
  EXPECT_EQ(std::string(p), deep);
  std::strcpy(p, "rel");
  ExpandFileName(p);
  EXPECT_EQ(std::string(p), root_ + "/sub dir/rel");
}

TEST_F(PathsOnDisk, Pieces) {
  struct Case {
    const char *path;
    uint8_t dir, name, ext;
    std::string want;
  } cases[] = {
      {"sub dir/m.v.zuv", 1, 1, 1, "/sub dir/m.v.zuv"},
      {"sub dir/m.v.zuv", 0, 1, 0, "m.v"},
      {"sub dir/m.v.zuv", 0, 0, 1, ".zuv"},
      {"sub dir/m.v.zuv", 1, 0, 0, "/sub dir/"},
      {"sub dir", 1, 1, 1, "/sub dir/"},
      {"sub dir", 0, 1, 1, ""},
      {"new.out", 1, 1, 0, "/new"},
  };
  for (const Case &c : cases) {
    char p[OLM_PATH_SIZE];
    std::strcpy(p, c.path);
    GetFilePieces(p, 1, c.dir, c.name, c.ext);
    std::string want = c.want;
    if (c.dir) want = root_ + want;
    EXPECT_EQ(std::string(p), want) << c.path;
    EXPECT_EQ(cwd(), root_);
  }
  char empty[OLM_PATH_SIZE] = "  ";
  GetFilePieces(empty, 1, 1, 1, 1);
  EXPECT_STREQ(empty, "");
}

struct Recorder {
  static std::vector<std::string> texts;
  static uint8_t answer;
  static uint8_t ask(const char *t) {
    texts.push_back(std::string("ask:") + t);
    return answer;
  }
  static uint8_t dialog(const char *t) {
    texts.push_back(std::string("dialog:") + t);
    return answer;
  }
  static void message(const char *t) { texts.push_back(std::string("msg:") + t); }
};
std::vector<std::string> Recorder::texts;
uint8_t Recorder::answer;

TEST_F(PathsOnDisk, FileQuestions) {
  static const OLMTextUi ui = {Recorder::ask, Recorder::dialog, Recorder::message};
  OLMTextSetUi(&ui);
  Recorder::texts.clear();
  EXPECT_EQ(olmfilesize("sub dir/m.v.zuv"), 0u);
  std::ofstream("five") << "12345";
  EXPECT_EQ(olmfilesize("five"), 5u);
  EXPECT_EQ(olmfilesize("missing"), 0u);

  EXPECT_EQ(overwrite("missing", 0), 1);
  EXPECT_TRUE(Recorder::texts.empty());
  Recorder::answer = 7;
  EXPECT_EQ(overwrite("five", 0), 7);
  EXPECT_EQ(overwrite("five", 1), 1);
  Recorder::answer = 0;
  EXPECT_EQ(overwrite("five", 1), 0);
  ASSERT_EQ(Recorder::texts.size(), 3u);
  EXPECT_EQ(Recorder::texts[0], "ask:File five exists, overwrite?");
  EXPECT_EQ(Recorder::texts[1], "dialog:File five exists, overwrite?");

  Recorder::texts.clear();
  EXPECT_EQ(CheckForDup("five", "./five"), 0);
  EXPECT_EQ(CheckForDup("five", "sub dir/../five"), 0);
  ASSERT_EQ(symlink("five", "link"), 0);
  EXPECT_EQ(CheckForDup("five", "link"), 0);  // the same file by another name
  // Where the output does not exist yet the full names decide, case and all.
  EXPECT_EQ(CheckForDup("a.zuv", "sub dir/../a.zuv"), 0);
  EXPECT_EQ(CheckForDup("a.zuv", "A.ZUV"), 1);
  EXPECT_EQ(CheckForDup("five", "FIVE"), 1);
  std::ofstream("FIVE") << "other";
  EXPECT_EQ(CheckForDup("five", "FIVE"), 1);  // both exist and differ
  EXPECT_EQ(CheckForDup("five", "new.zuv"), 1);
  ASSERT_EQ(Recorder::texts.size(), 4u);
  EXPECT_EQ(Recorder::texts[0], "msg:Output filename must be different than the input filename.");

  // The defaults answer No on standard error.
  OLMTextSetUi(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(overwrite("five", 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("File five exists, overwrite?"), std::string::npos);
}

}  // namespace
