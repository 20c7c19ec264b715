#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/files/block_reader.h"

namespace {

// A file in memory holding bytes 0, 1, 2, ... (mod 251), so that every offset shows in a read.
class FileReads : public testing::Test {
 protected:
  static constexpr size_t kSize = 10000;
  void SetUp() override {
    fd_ = memfd_create("files_test", 0);
    ASSERT_GE(fd_, 0);
    for (size_t i = 0; i < kSize; i++) bytes_.push_back(uint8_t(i % 251));
    ASSERT_EQ(zuvo_file_write(fd_, bytes_.data(), kSize), int64_t(kSize));
    ASSERT_EQ(zuvo_file_seek(fd_, 17, 0), 17);
  }
  void TearDown() override { zuvo_file_close(fd_); }
  std::vector<uint8_t> expected(uint64_t offset, size_t size) {
    return {bytes_.begin() + long(offset), bytes_.begin() + long(offset + size)};
  }
  int fd_ = -1;
  std::vector<uint8_t> bytes_;
};

TEST_F(FileReads, ReadAtLeavesThePositionAndStopsAtTheEnd) {
  struct Case {
    uint64_t offset;
    size_t count;
    int64_t moved;
  } cases[] = {{0, 100, 100}, {9000, 1000, 1000}, {9990, 100, 10}, {kSize, 8, 0}, {kSize + 5, 8, 0}, {500, 0, 0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> buf(c.count + 1, 0xEE);
    EXPECT_EQ(zuvo_file_read_at(fd_, c.offset, buf.data(), c.count), c.moved) << c.offset;
    buf.resize(size_t(c.moved));
    EXPECT_EQ(buf, expected(c.offset, size_t(c.moved))) << c.offset;
  }
  EXPECT_EQ(zuvo_file_tell(fd_), 17);
  uint8_t b;
  EXPECT_EQ(zuvo_file_read_at(-1, 0, &b, 1), -1);
}

TEST_F(FileReads, BlockReaderGivesTheFileBytesOrFalse) {
  // In order: the first block, inside it, across its end, far ahead, back before the block,
  // larger than a block, to the file's very end, past it, and nothing at all.
  struct Case {
    uint64_t offset;
    size_t size;
    bool ok;
  } cases[] = {{0, 8, true},       {4000, 96, true},  {4090, 16, true},  {9000, 16, true},
               {100, 8, true},     {10, 5000, true},  {9992, 8, true},   {9996, 8, false},
               {kSize, 1, false},  {kSize + 9, 0, true}};
  zuvo_files::BlockReader reader(fd_);
  for (const Case &c : cases) {
    std::vector<uint8_t> buf(c.size + 1, 0xEE);
    ASSERT_EQ(reader.read(c.offset, buf.data(), c.size), c.ok) << c.offset;
    if (!c.ok) continue;
    buf.resize(c.size);
    EXPECT_EQ(buf, expected(c.offset, c.size)) << c.offset;
  }
  EXPECT_TRUE(reader.read(5, nullptr, 0));
}

}  // namespace
