// Reads of a file opened for reading through one block of memory, for the walks over the
// headers of a file's chunks or atoms: headers that lie close together cost one system call
// per block instead of one each.  One reader belongs to one walk.
#ifndef ZUVO_PLATFORM_FILES_BLOCK_READER_H
#define ZUVO_PLATFORM_FILES_BLOCK_READER_H

#include <cstddef>
#include <cstdint>

namespace zuvo_files {

class BlockReader {
 public:
  explicit BlockReader(int fd) : fd_(fd) {}
  BlockReader(const BlockReader &) = delete;
  BlockReader &operator=(const BlockReader &) = delete;

  // Exactly size bytes at offset; false when the file ends first or an error occurs.  Reads
  // larger than the block go to the file directly.
  bool read(uint64_t offset, void *buf, size_t size);
  int fd() const { return fd_; }

 private:
  static constexpr size_t kBlock = 4096;
  int fd_;
  uint64_t start_ = 0;  // file offset of block_[0]
  size_t filled_ = 0;   // bytes of block_ that hold the file's bytes from start_ on
  uint8_t block_[kBlock];
};

}  // namespace zuvo_files

#endif
