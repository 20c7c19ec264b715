// What an input costs follows what its file holds: opening reads what its headers need, not
// the whole file (each kind opens with as many bytes read from a copy followed by 300 MB of
// other bytes, a sparse tail, as from the file alone), and frames that a header claims but
// the file does not hold cost nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "media/input/gfile_internal.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/small_inputs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

using namespace gfiletest;

namespace {

// Bytes this process has read through read calls so far.
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Bytes read by one open of name, with the type it opened as (0 when it did not open).
uint64_t OpenCost(const std::string &name, uint32_t *type) {
  const uint64_t before = BytesRead();
  GFilePtr g = Open(name);
  const uint64_t cost = BytesRead() - before;
  *type = g ? g->type : 0;
  return cost;
}

TEST(GFileLarge, OpeningReadsTheHeadersAndNotTheWholeFile) {
  zuvotest::TempDir dir("gfile_large");
  for (const zuvotest::SmallInput &input : zuvotest::SmallInputs()) {
    const std::string bare = zuvotest::WriteSmallInput(dir.path(), input.leaf);
    const std::string padded = dir.file(std::string("padded_") + input.leaf);
    ASSERT_FALSE(bare.empty()) << input.leaf;
    ASSERT_TRUE(zuvotest::PaddedCopy(bare, padded, 300ull << 20)) << input.leaf;
    uint32_t type = 0;
    const uint64_t alone = OpenCost(bare, &type);
    EXPECT_EQ(type, input.type) << input.leaf;
    const uint64_t more = OpenCost(padded, &type);
    EXPECT_EQ(type, input.type) << input.leaf;
    // The looks at a file hold its first 8 KB: what a small file gives them whole, a large one's
    // probes read again in part.
    EXPECT_LE(more, alone + (64 << 10)) << input.leaf << ": " << alone << " bytes read alone";
  }
}

// A 400-byte FLC whose header claims 245 frames of 4096 x 4096: an empty frame, then one whose
// size runs past the end of the file, then other bytes.  The frames past the end are each the
// frame before; reading to the end takes the work of the two frames the file holds, well
// inside the bound (0.09 s for 32-bit output, 4.4 s before, when every claimed frame was
// converted at the header's size; 8-bit output with an analysis of every frame 12.9 s before).
TEST(GFileLarge, FramesAHeaderClaimsButTheFileLacksCostNothing) {
  zuvotest::TempDir dir("gfile_large");
  std::vector<uint8_t> f(400, 0xCD);
  auto put16 = [&](size_t at, uint32_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  std::fill(f.begin(), f.begin() + 160, 0);
  put32(0, 400), put16(4, 0xAF12), put16(6, 245), put16(8, 4096), put16(10, 4096), put16(12, 8);
  put16(16, 70), put32(80, 128);
  put32(128, 16), put16(132, 0xF1FA);          // frame 1: no chunks
  put32(144, 1u << 30), put16(148, 0xF1FA);    // frame 2: longer than the file
  const std::string name = dir.file("claims.flc");
  ASSERT_TRUE(zuvotest::WriteFile(name, f));
  for (uint32_t flags : {0u, 2u}) {
    EXPECT_TRUE(zuvotest::ReturnsWithin(std::chrono::milliseconds(2000), [&] {
      Args a;
      a.flags = flags;
      GFilePtr g = Open(name, a);
      if (!g || g->output_frame_count != 245) return false;
      uint32_t n = 0;
      while (!g->finished && GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0)) ++n;
      return n == 245 && g->output[0] == 0;
    })) << "flags " << flags;
  }
}

}  // namespace
