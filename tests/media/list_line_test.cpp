// Lines of list files: ListReadLine against a reader that takes one byte at a time, over
// buffers smaller and larger than the lines, lines longer than the caller's buffer, and a file
// that grows while it is read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "media/sound/list_line.h"
#include "tests/support/temp_dir.h"
#include "util/olmfile.h"

namespace {

// The lines as a reader taking one byte at a time sees them: what ListReadLine must give.
bool ByteAtATime(OLMFile *f, char *line, uint32_t size) {
  if (OLMFileAtEnd(f)) return false;
  uint32_t n = 0;
  while (!OLMFileAtEnd(f)) {
    char c = char(OLMFileGet8(f));
    if (c == '\n') break;
    if (n + 1 < size) line[n++] = c;
  }
  while (n > 0 && line[n - 1] == '\r') --n;
  line[n] = 0;
  return true;
}

using Reader = bool (*)(OLMFile *, char *, uint32_t);

// Every line of the file through reader, each followed by the position after it.
std::vector<std::string> Lines(Reader reader, const std::string &path, int32_t buffer,
                               uint32_t size) {
  std::vector<std::string> out;
  OLMFile *f = OLMFileOpen(buffer, path.c_str(), OLMFILE_READ);
  if (!f) return {"(no file)"};
  std::vector<char> line(size + 1, '#');
  for (int guard = 0; guard < 10000 && reader(f, line.data(), size); ++guard)
    out.push_back(std::string(line.data()) + " @" + std::to_string(OLMFileGetPos(f)));
  OLMFileClose(f);
  return out;
}

TEST(ListReadLine, SameLinesAsOneByteAtATime) {
  const std::string longer(5000, 'x');
  const std::vector<std::string> texts = {
      "",
      "one",
      "one\ntwo\n",
      "\n\n\n",
      "a\r\nb\r\r\n\rc\r",
      std::string("nul\0byte\nafter", 14),
      "abcdefgh\nijklmnopqrstuvwxyz0123\n45",
      longer + "\nshort\n" + longer,
      std::string(4095, 'y') + "\n" + std::string(4097, 'z') + "\n",
  };
  zuvotest::TempDir dir{"listline"};
  const std::string path = dir.file("l.lst");
  for (const std::string &text : texts) {
    ASSERT_TRUE(zuvotest::WriteText(path, text));
    for (int32_t buffer : {0, 1, 7, 4096, 65536}) {
      for (uint32_t size : {1u, 2u, 5u, 1024u}) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes, buffer " +
                     std::to_string(buffer) + ", line size " + std::to_string(size));
        EXPECT_EQ(Lines(ListReadLine, path, buffer, size), Lines(ByteAtATime, path, buffer, size));
      }
    }
  }
}

// Bytes written after the file's size was learned are not read, though the buffer holds them.
TEST(ListReadLine, StopsAtTheSizeLearnedWhenTheFileGrows) {
  zuvotest::TempDir dir{"listline"};
  const std::string path = dir.file("l.lst");
  const Reader readers[2] = {ListReadLine, ByteAtATime};
  for (Reader reader : readers) {
    ASSERT_TRUE(zuvotest::WriteText(path, "first\nsec"));
    OLMFile *f = OLMFileOpen(4096, path.c_str(), OLMFILE_READ);
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(OLMFileAtEnd(f));  // learns the size before anything is buffered
    std::ofstream(path, std::ios::app) << "ond\nthird\n";
    std::vector<std::string> seen;
    char line[64];
    while (reader(f, line, sizeof line)) seen.push_back(line);
    OLMFileClose(f);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "sec"}));
  }
}

}  // namespace

// Quoting: words with a further '/' always, a word starting with '/' when it names a file,
// and words that name files only where the line may be cut (quoting every word would pass
// size - 1), which then cuts at the same place; a word asked about once stands for all its
// repeats.
TEST(ListQuotePaths, QuotesWhereACommandLineWould) {
  zuvotest::TempDir dir("list_quote");
  ASSERT_TRUE(zuvotest::WriteText(dir.file("there"), "x"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct Case {
    std::string line;
    uint32_t size;
    std::string quoted;
  } cases[] = {
      {"there x there", 64, "there x there"},
      {"there x there", 16, "\"there\" x \"ther"},
      {"a/b  there /gone", 64, "\"a/b\"  there /gone"},
      {"q there q there q", 20, "q \"there\" q \"there\""},
      {"\"there\" there", 12, "\"there\" \"th"},
      {"/tmp /gone x", 64, "\"/tmp\" /gone x"},
      // A UTF-8 path is one word ("/srv/семь.zuv"), quoted whole.
      {"/srv/\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv /L2", 64,
       "\"/srv/\xd1\x81\xd0\xb5\xd0\xbc\xd1\x8c.zuv\" /L2"},
  };
  for (const Case &c : cases) {
    std::vector<char> line(c.line.begin(), c.line.end());
    line.resize(std::max<size_t>(line.size(), c.size) + 1, 0);
    ListQuotePaths(line.data(), c.size);
    EXPECT_EQ(std::string(line.data()), c.quoted) << c.line << " in " << c.size;
  }
  ASSERT_EQ(chdir(cwd), 0);
}
