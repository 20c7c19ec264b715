#include "platform/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/files/block_reader.h"
#include "tests/support/temp_dir.h"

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

// A regular file opens blocking (the open's O_NONBLOCK cleared and no other status flag set)
// with its size; a FIFO, a folder and a missing name give -1 without blocking.
TEST(RegularOpen, GivesABlockingDescriptorAndTheSizeOrNothing) {
  zuvotest::TempDir dir("files_test");
  ASSERT_TRUE(zuvotest::WriteFile(dir.file("file"), std::vector<uint8_t>(1234, 7)));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  int64_t size = -1;
  const int fd = zuvo_file_open_regular_sized(dir.file("file").c_str(), &size);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(size, 1234);
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  zuvo_file_close(fd);
  for (const char *leaf : {"fifo", "", "none"}) {
    size = -1;
    EXPECT_EQ(zuvo_file_open_regular_sized(dir.file(leaf).c_str(), &size), -1) << leaf;
    EXPECT_EQ(zuvo_file_open_read(dir.file(leaf).c_str()), -1) << leaf;
    EXPECT_EQ(size, -1) << leaf;
  }
}

}  // namespace
