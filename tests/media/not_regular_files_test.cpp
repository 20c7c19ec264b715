// Names that are not regular files given to the inputs that open files by name: a FIFO without
// a writer would block the open for ever, a folder cannot be read.  Each open refuses them at
// once, with its own failure message, and a descriptor that cannot seek is refused by the
// reader that seeks in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "media/csfile/csfile.h"
#include "media/input/gfile.h"
#include "media/sound/sfile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"
#include "vantor/vantor.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> errors;
int Record(const char *text, int kind) {
  if (kind == 2) errors.push_back(text ? text : "");
  return 0;
}

// True when the one error reported is text; says what came otherwise.
bool OneError(const std::string &text) {
  if (errors.size() == 1 && errors[0] == text) return true;
  std::fprintf(stderr, "expected the error \"%s\", got %zu:\n", text.c_str(), errors.size());
  for (const std::string &e : errors) std::fprintf(stderr, "  \"%s\"\n", e.c_str());
  return false;
}

GFile *OpenInput(const std::string &name) {
  return GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                   nullptr, Record);
}

SFile *OpenSound(const std::string &name, uint32_t raw_type = 0) {
  return SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, raw_type, 0, 0, Record);
}

class SpecialFiles : public testing::Test {
 protected:
  void SetUp() override {
    // clip.<ext> is a FIFO for every extension a probe of either input adds to a bare name.
    for (const char *ext : {"wav", "flc", "fli", "vrx", "zuv", "rla", "bmp", "pcx", "tga", "png",
                            "avi", "tif", "jpg", "mov", "gif", "raw"})
      ASSERT_EQ(mkfifo(dir_.file(std::string("clip.") + ext).c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(fifo_list_.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir_.file("folder.avi").c_str(), 0700), 0);
    ASSERT_TRUE(zuvotest::WriteText(dir_.file("entry.lst"), dir_.file("clip.avi") + "\n"));
  }

  // The open runs in a child that is killed when it has not returned within a generous bound.
  static void Check(const std::string &what, const std::function<bool()> &open) {
    EXPECT_TRUE(zuvotest::ReturnsWithin(5000ms, [&] {
      errors.clear();
      return open();
    })) << what;
  }

  zuvotest::TempDir dir_{"special"};
  std::string fifo_list_ = dir_.file("fifo.lst");
};

TEST_F(SpecialFiles, GenericInputRefusesThemAtOnce) {
  const std::string avi = dir_.file("clip.avi"), bare = dir_.file("clip");
  const struct {
    std::string name, error;
  } cases[] = {
      {avi, "Error opening: " + avi},                  // named with its extension
      {bare, "Error opening: " + bare},                // every probe's name is a FIFO
      {dir_.file("folder.avi"), "Error opening: " + dir_.file("folder.avi")},
      {fifo_list_, "Error opening: " + fifo_list_},    // the list file itself
      {dir_.file("entry.lst"), "Error opening: " + avi},  // a list entry: the entry's open says so
  };
  for (const auto &c : cases)
    Check(c.name, [&] { return !OpenInput(c.name) && OneError(c.error); });
}

TEST_F(SpecialFiles, SoundSourcesRefuseThemAtOnce) {
  const std::string wav = dir_.file("clip.wav");
  const struct {
    std::string name;
    uint32_t raw_type;
    const char *error;
  } cases[] = {
      {wav, 0, "Error opening the audio input file."},
      {dir_.file("clip"), 0, "Error opening the audio input file."},
      {wav, (22050 << 3) | 3, "Error opening the audio input file."},
      {dir_.file("entry.lst"), 0, "No files in the list file."},
  };
  for (const auto &c : cases)
    Check(c.name, [&] { return !OpenSound(c.name, c.raw_type) && OneError(c.error); });
  // The list file itself fails the open without a message.
  Check(fifo_list_, [&] { return !OpenSound(fifo_list_) && errors.empty(); });
  Check("CSFileOpen " + wav, [&] {
    return !CSFileOpen(wav.c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Record) &&
           OneError("Error opening the audio input file.");
  });
}

TEST_F(SpecialFiles, VantorLibraryRefusesThemAtOnce) {
  for (const std::string &name : {dir_.file("clip.vrx"), dir_.file("folder.avi")})
    Check(name, [&] { return VantOpen(name.c_str(), 0, 0) == nullptr; });
  // A pipe holding a whole header: its position cannot be taken, so it is no handle to read.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string header = "VRX2" + std::string(100, '\0');
  ASSERT_EQ(write(ends[1], header.data(), header.size()), ssize_t(header.size()));
  Check("pipe", [&] { return VantOpenHandle(ends[0], 0, 0) == nullptr; });
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
