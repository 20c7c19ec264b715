// Opening an input reads what its headers need, not the whole file: each kind opens with as
// many bytes read from a copy followed by 300 MB of other bytes (a sparse tail) as from the
// file alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "media/input/gfile_internal.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/small_inputs.h"
#include "tests/support/temp_dir.h"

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

}  // namespace
