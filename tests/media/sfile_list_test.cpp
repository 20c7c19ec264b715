// Sound sources over list files and numbered sequences: entries, repeats, comments, patterns,
// the length of the whole list, the cut across members, and the all-fail message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/input/file_peek.h"
#include "media/sound/sfile_internal.h"
#include "tests/media/sfile_test_util.h"

using namespace sfiletest;

namespace {

std::vector<std::string> texts;
int Record(const char *text, int kind) {
  if (kind == 2) texts.push_back(text);
  return 0;
}

using Runs = std::vector<std::pair<int, size_t>>;

class SFileList : public testing::Test {
 protected:
  // take<k>.wav holds 100 samples of value k at 1000 Hz, 16-bit mono.
  std::string Take(const std::string &leaf, int16_t value, uint32_t rate = 1000, size_t n = 100) {
    std::string path = dir_.file(leaf);
    EXPECT_TRUE(zuvotest::WriteFile(path, Wave(Bytes16(std::vector<int16_t>(n, value)), rate, 16, 1)));
    return path;
  }
  std::string List(const std::string &text) {
    std::string path = dir_.file("l.lst");
    EXPECT_TRUE(zuvotest::WriteText(path, text));
    return path;
  }
  // The value of each run of equal samples with its length.
  static std::vector<std::pair<int, size_t>> RunsOf(const std::vector<int16_t> &v) {
    std::vector<std::pair<int, size_t>> runs;
    for (int16_t x : v) {
      if (runs.empty() || runs.back().first != x) runs.push_back({x, 0});
      runs.back().second++;
    }
    return runs;
  }
  zuvotest::TempDir dir_{"sfilelist"};
};

TEST_F(SFileList, EntriesRepeatsAndComments) {
  std::string a = Take("a.wav", 1), b = Take("b.wav", 2);
  std::string list = List("# a comment\n" + a + " /L3\n\n  " + b + "  \r\n#" + b + "\n");
  SFile *s = Open(list);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->type_name, "List");
  EXPECT_EQ(s->kind, uint32_t(SFILE_KIND_LIST));
  EXPECT_EQ(s->total, 800u);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 60))), (Runs{{1, 300}, {2, 100}}));
  EXPECT_EQ(s->ended, 1u);
  // A second pass after a reset.
  SFileReset(s);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 64))), (Runs{{1, 300}, {2, 100}}));
  SFileClose(s);
}

TEST_F(SFileList, EntrySwitchesCutInMilliseconds) {
  std::vector<int16_t> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[i] = int16_t(i);
  std::string r = dir_.file("ramp.wav");
  ASSERT_TRUE(zuvotest::WriteFile(r, Wave(Bytes16(ramp), 1000, 16, 1)));
  SFile *s = Open(List(r + " /S100 /E150\n" + r + " /S990\n"));
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> got = Samples16(ReadAll(s));
  ASSERT_EQ(got.size(), 60u);
  EXPECT_EQ(got[0], 100);
  EXPECT_EQ(got[49], 149);
  EXPECT_EQ(got[50], 990);
  EXPECT_EQ(got[59], 999);
  SFileClose(s);
}

TEST_F(SFileList, NumberedSequences) {
  for (int k = 1; k <= 10; ++k) Take("take" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".wav", int16_t(k));
  Runs expected;
  for (int k = 1; k <= 10; ++k) expected.push_back({k, 100});
  // As the source's own name.
  SFile *s = Open(dir_.file("take??.wav*1-10"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 2000u);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 300))), expected);
  SFileReset(s);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 300))), expected);
  SFileClose(s);
  // As a list line, with a lone number and a line after it.
  s = Open(List(dir_.file("take??.wav*3-4") + "\n" + dir_.file("take??.wav*7") + "\n" +
                dir_.file("take01.wav") + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{3, 100}, {4, 100}, {7, 100}, {1, 100}}));
  SFileClose(s);
}

// A range of a billion numbers plays the files that are there without trying a billion names:
// only the names the folder holds (with an extension added where the name has none), not those
// that differ in their count of digits.
TEST_F(SFileList, LongNumberRangesPlayWhatTheFolderHolds) {
  Take("take02.wav", 2);
  Take("take17.wav", 17);
  Take("take123.wav", 123);
  Take("take1000000.wav", 4);
  Take("take5.wav", 50);
  Take("take007.wav", 70);
  Take("takeXY.wav", 80);
  const std::string a = Take("a.wav", 1);
  const Runs expected{{2, 100}, {17, 100}, {123, 100}, {4, 100}};
  SFile *s = Open(dir_.file("take??.wav*1-1000000000"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 800u);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 300))), expected);
  SFileReset(s);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 300))), expected);
  SFileClose(s);
  // As list lines, without an extension, in a folder that is not there, and a line after them.
  s = Open(List(dir_.file("take??*1-1000000000") + "\n" + dir_.file("gone/take??.wav*1-1000000000") +
                "\n" + a + "\n"));
  ASSERT_NE(s, nullptr);
  Runs with_a = expected;
  with_a.push_back({1, 100});
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), with_a);
  SFileClose(s);
}

// '?' in folder names: the folders take the number's higher digits (and the digits beyond the
// count of '?'), and a billion numbers are looked for folder by folder, not tried one by one.
TEST_F(SFileList, LongNumberRangesFindTheirFolders) {
  for (const char *folder : {"d01", "d12", "d1234", "d07", "v07"}) ASSERT_EQ(::mkdir(dir_.file(folder).c_str(), 0700), 0);
  Take("d01/take5.wav", 15);
  Take("d12/take3.wav", 123);
  Take("d1234/take5.wav", 45);  // 12345
  Take("d07/takeX.wav", 70);
  Take("d99", 99);              // a file where a folder would be
  Take("v07/a.wav", 7);
  const std::string a = Take("a.wav", 1);
  SFile *s = Open(List(dir_.file("d?\?/take?.wav*1-1000000000") + "\n" + dir_.file("v?\?/a.wav*1-1000000000") +
                       "\n" + dir_.file("gone?\?/take?.wav*1-1000000000") + "\n" + a + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{15, 100}, {123, 100}, {45, 100}, {7, 100}, {1, 100}}));
  SFileClose(s);
}

// A pattern is kept to 127 characters: one whose '?' lie past them names one file, which plays
// once, not once for each of a billion numbers.
TEST_F(SFileList, APatternCutBeforeItsMarksIsOneName) {
  const size_t folder = dir_.file("").size();
  ASSERT_LT(folder + 8, size_t(SFILE_NAME_SIZE - 1));
  const std::string kept = std::string(SFILE_NAME_SIZE - 1 - folder - 4, 'x') + ".wav";
  const std::string line = dir_.file(kept + "??.wav*1-1000000000");
  Take(kept, 5);
  const std::string a = Take("a.wav", 1);
  SFile *s = Open(List(line + "\n" + a + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{5, 100}, {1, 100}}));
  SFileClose(s);
}

TEST_F(SFileList, FormatFromTheFirstEntryAndConversionOfTheOthers) {
  std::string a = Take("a.wav", 100, 1000, 100), b = Take("b.wav", 200, 2000, 100);
  SFile *s = Open(List(a + "\n" + b + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->output_rate, 1000u);
  EXPECT_EQ(s->source_rate, 1000u);
  EXPECT_EQ(s->output_bits, 16u);
  EXPECT_EQ(s->total, 300u);  // b's 100 samples at 2000 Hz are 50 at 1000 Hz
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{100, 100}, {200, 50}}));
  SFileClose(s);
  // The caller's format wins; 8-bit output.
  s = Open(List(a + "\n" + b + "\n"), 4000, 8, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 2u * (400 + 200));
  std::vector<uint8_t> got = ReadAll(s);
  EXPECT_EQ(got.size(), 1200u);
  for (uint8_t v : got) EXPECT_TRUE(v == 128) << int(v);
  SFileClose(s);
}

TEST_F(SFileList, CutAcrossMembers) {
  std::string a = Take("a.wav", 1), b = Take("b.wav", 2), c = Take("c.wav", 3);
  std::string list = List(a + "\n" + b + "\n" + c + "\n");
  struct Case {
    int32_t start, end;
    Runs runs;
  };
  const Case cases[] = {
      {50, 0, {{1, 50}, {2, 100}, {3, 100}}},
      {100, 0, {{2, 100}, {3, 100}}},
      {130, 260, {{2, 70}, {3, 60}}},
      {250, 250, {}},
  };
  for (const Case &k : cases) {
    SFile *s = Open(list, 0, 0, 0, k.start, k.end);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 40))), k.runs) << k.start << " " << k.end;
    SFileReset(s);
    EXPECT_EQ(RunsOf(Samples16(ReadAll(s, 40))), k.runs) << k.start << " " << k.end;
    SFileClose(s);
  }
}

// Every further play of an entry delivers what its first play did, from a fresh start of the
// cut and of the rate conversion; a cut of the list takes its start from the first play only.
TEST_F(SFileList, FurtherPlaysRepeatTheFirstOne) {
  std::vector<int16_t> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[i] = int16_t(i * 7);
  std::string r = dir_.file("ramp.wav");
  ASSERT_TRUE(zuvotest::WriteFile(r, Wave(Bytes16(ramp), 1000, 16, 1)));
  std::string list = List(r + " /S100 /E150 /L3\n");
  SFile *s = Open(list, 1500);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> got = Samples16(ReadAll(s, 70));
  SFileClose(s);
  ASSERT_EQ(got.size() % 3, 0u);
  const size_t n = got.size() / 3;
  ASSERT_GT(n, 15u);
  const std::vector<int16_t> play(got.begin(), got.begin() + n);
  EXPECT_EQ(play[0], 700);
  EXPECT_EQ(std::vector<int16_t>(got.begin() + n, got.begin() + 2 * n), play);
  EXPECT_EQ(std::vector<int16_t>(got.begin() + 2 * n, got.end()), play);
  // 10 ms of the list at 1500 Hz are 15 samples of the first play.
  s = Open(list, 1500, 0, 0, 10);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> want(play.begin() + 15, play.end());
  want.insert(want.end(), play.begin(), play.end());
  want.insert(want.end(), play.begin(), play.end());
  EXPECT_EQ(Samples16(ReadAll(s, 70)), want);
  SFileClose(s);
}

TEST_F(SFileList, FailuresAndMissingEntries) {
  std::string a = Take("a.wav", 1);
  // Entries that do not open are passed over.
  SFile *s = Open(List(dir_.file("gone.wav") + "\n" + a + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{1, 100}}));
  SFileClose(s);
  texts.clear();
  EXPECT_EQ(Open(List(dir_.file("gone.wav") + "\n# " + a + "\n"), 0, 0, 0, 0, 0, 0, 0, Record), nullptr);
  EXPECT_EQ(texts, (std::vector<std::string>{"No files in the list file."}));
  texts.clear();
  EXPECT_EQ(Open(dir_.file("none.lst"), 0, 0, 0, 0, 0, 0, 0, Record), nullptr);
  EXPECT_TRUE(texts.empty());  // a list file that does not open fails without a message
  // A list that names itself is refused inside itself, however often it does so (else each
  // level would open it that many times over): its other members play, once each.
  std::string self = dir_.file("self.LST");
  std::string text;
  for (int i = 0; i < 12; ++i) text += self + "\n";
  ASSERT_TRUE(zuvotest::WriteText(self, text + a + "\n"));
  s = Open(self);
  ASSERT_NE(s, nullptr);
  const auto got = ReadAll(s);
  SFileClose(s);
  SFile *alone = Open(a);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(got, ReadAll(alone));
  SFileClose(alone);
}

// Only the lists around a member's open count as open: a list whose member is a list plays it
// also after another record opened that inner list for itself.
TEST_F(SFileList, AListMemberPlaysWhileAnotherRecordHoldsIt) {
  std::string a = Take("a.wav", 1);
  std::string inner = dir_.file("inner.lst"), outer = dir_.file("outer.lst");
  ASSERT_TRUE(zuvotest::WriteText(inner, a + "\n"));
  ASSERT_TRUE(zuvotest::WriteText(outer, inner + "\n"));
  SFile *s = Open(outer);
  ASSERT_NE(s, nullptr);
  SFile *other = Open(inner);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{1, 100}}));
  EXPECT_EQ(RunsOf(Samples16(ReadAll(other))), (Runs{{1, 100}}));
  SFileClose(other);
  SFileClose(s);
}

// The members' opens within the list's open, and within one read call, share their looks at
// the files; the next call looks again.
TEST_F(SFileList, EachOpenAndEachReadSeeTheFilesAsTheyAreThen) {
  std::string a = Take("a.wav", 1), x = dir_.file("x.wav"), y = dir_.file("y.wav");
  // Missing at the open, there at the first read.
  SFile *s = Open(List(x + "\n" + a + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 200u);
  Take("x.wav", 2);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{2, 100}}));
  SFileClose(s);
  // There at the open, gone at the first read call, back with other samples at the second.
  Take("y.wav", 2);
  s = Open(List(y + "\n" + a + "\n" + y + "\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 600u);
  std::remove(y.c_str());
  std::vector<uint8_t> first(1000);
  first.resize(SFileGet(s, first.data(), uint32_t(first.size())));
  EXPECT_EQ(RunsOf(Samples16(first)), (Runs{{1, 100}}));
  Take("y.wav", 3);
  EXPECT_EQ(RunsOf(Samples16(ReadAll(s))), (Runs{{3, 100}}));
  SFileClose(s);
}

// A list's open measures its WAVE members from the look at each file where the look holds it
// whole, without opening it: the same lengths, formats, samples and messages as when every
// member is opened, over whole, damaged and cut files (and one longer than the look).
TEST_F(SFileList, MembersAreMeasuredAsTheyOpen) {
  std::vector<int16_t> ramp(3000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 5);
  std::vector<std::vector<uint8_t>> files = {Wave(Bytes16(ramp), 1000, 16, 2),
                                             Wave(Bytes16({1, 2, 3}), 8000, 8, 1),
                                             Wave(Bytes16(std::vector<int16_t>(9000, 7)), 500, 16, 1)};
  std::vector<uint8_t> chunked = files[1];
  const std::vector<uint8_t> odd = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 9, 9, 9, 0};
  chunked.insert(chunked.begin() + 12, odd.begin(), odd.end());
  files.push_back(chunked);
  const std::vector<uint8_t> whole = files[0];
  for (size_t cut : {0, 3, 4, 11, 12, 15, 16, 19, 20, 27, 35, 36, 39, 40, 43, 44, 45, 47, 48, 1001})
    files.emplace_back(whole.begin(), whole.begin() + long(cut));
  for (size_t at : {4, 16, 20, 22, 24, 34, 36, 40, 41, 43}) {  // sizes, tag, format, data size
    std::vector<uint8_t> changed = whole;
    changed[at] ^= 0x80;
    files.push_back(changed);
  }
  const std::string m = dir_.file("m.wav"), list = dir_.file("m.lst");
  ASSERT_TRUE(zuvotest::WriteText(list, m + "\n" + m + " /S1 /E3\n" + dir_.file("m") + "\n"));
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(zuvotest::WriteFile(m, files[i]));
    std::string seen[2];
    for (int looks = 0; looks < 2; ++looks) {
      FilePeeks peeks;
      SFileOpenContext context;
      context.peeks = looks == 1 ? &peeks : nullptr;
      texts.clear();
      SFile *s = SFileOpenIn(context, list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Record);
      if (s) {
        seen[looks] = std::to_string(s->total) + " " + std::to_string(s->output_rate) + "/" +
                      std::to_string(s->output_bits) + "/" + std::to_string(s->output_channels);
        const std::vector<uint8_t> got = ReadAll(s, 999);
        seen[looks] += " " + std::string(got.begin(), got.end());
        SFileClose(s);
      }
      for (const std::string &t : texts) seen[looks] += " | " + t;
    }
    EXPECT_EQ(seen[1], seen[0]) << "file " << i;
  }
}

// Two billion plays of an entry cost what one does: the open, the reading, a cut deep inside
// the plays, and entries that are missing or empty, whose plays are all passed over at once.
TEST_F(SFileList, HugeRepeatCountsTakeNoLongerThanOnePlay) {
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = int16_t(i);
  const std::string r = dir_.file("ramp.wav"), empty = dir_.file("empty.wav");
  ASSERT_TRUE(zuvotest::WriteFile(r, Wave(Bytes16(ramp), 1000, 16, 1)));
  ASSERT_TRUE(zuvotest::WriteFile(empty, Wave({}, 1000, 16, 1)));
  const std::string plays = " /L2000000000\n";
  const std::string list = List(dir_.file("gone.wav") + plays + empty + plays + r + plays + r + "\n");
  const uint64_t samples = 100ull * 2000000001ull;
  // The first samples read, after a cut of start milliseconds (one sample per millisecond).
  auto first = [&](int32_t start) {
    SFile *s = Open(list, 0, 0, 0, start);
    EXPECT_NE(s, nullptr);
    if (!s) return std::vector<int16_t>();
    EXPECT_EQ(s->total, 2 * (samples - uint64_t(start)));
    // A read stops at the end of a member.
    auto read300 = [s] {
      std::vector<uint8_t> bytes(300);
      for (uint32_t at = 0, got = 1; at < bytes.size() && got; at += got)
        got = SFileGet(s, bytes.data() + at, uint32_t(bytes.size()) - at);
      return bytes;
    };
    const std::vector<uint8_t> bytes = read300();
    SFileReset(s);
    EXPECT_EQ(read300(), bytes);
    SFileClose(s);
    return Samples16(bytes);
  };
  std::vector<int16_t> expected(ramp);
  expected.insert(expected.end(), ramp.begin(), ramp.begin() + 50);
  EXPECT_EQ(first(0), expected);
  // Twenty million plays and half of one are skipped.
  expected.assign(ramp.begin() + 50, ramp.end());
  expected.insert(expected.end(), ramp.begin(), ramp.end());
  EXPECT_EQ(first(2000000050), expected);
  // Only the missing and the empty entry: nothing to play.
  texts.clear();
  EXPECT_EQ(Open(List(dir_.file("gone.wav") + plays + empty + plays), 0, 0, 0, 0, 0, 0, 0, Record), nullptr);
  EXPECT_EQ(texts, (std::vector<std::string>{"No files in the list file."}));
}

// Switch values are read in 32 bits: 2147483648 wraps to the lowest number, and a repeat or a
// cut of it still means that many plays or milliseconds.
TEST_F(SFileList, SwitchValuesThatWrapToTheLowestNumber) {
  const std::string r = Take("r.wav", 7);
  SFile *s = Open(List(r + " /L2147483648\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 200ull << 31);
  SFileClose(s);
  s = Open(List(r + " /S2147483648\n" + r + " /E2147483648\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 200u);
  SFileClose(s);
}

TEST(SFileNextListEntry, RepeatsAndPatternsWithoutAListFile) {
  SFile s{};
  s.repeat_count = -1;
  std::strcpy(s.name, "x??.wav*8-10");
  char entry[SFILE_ENTRY_SIZE];
  int32_t start, end;
  std::vector<std::string> got;
  for (int i = 0; i < 9; ++i) {
    SFileNextListEntry(entry, &s, &start, &end);
    got.push_back(entry);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"x08.wav", "x09.wav", "x10.wav", "", "x08.wav", "x09.wav",
                                           "x10.wav", "", "x08.wav"}));
}

}  // namespace
