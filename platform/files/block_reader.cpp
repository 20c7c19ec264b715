// Buffered reads for the walks over a file's headers.
#include "platform/files/block_reader.h"

#include <cstring>

#include "platform/files/files.h"

namespace zuvo_files {

bool BlockReader::read(uint64_t offset, void *buf, size_t size) {
  if (size > kBlock) return zuvo_file_read_at(fd_, offset, buf, size) == int64_t(size);
  bool inside = offset >= start_ && offset - start_ <= filled_ && size <= filled_ - (offset - start_);
  if (!inside) {
    int64_t n = zuvo_file_read_at(fd_, offset, block_, kBlock);
    start_ = offset;
    filled_ = n < 0 ? 0 : size_t(n);
    if (n < 0 || size > filled_) return false;
  }
  if (size) memcpy(buf, block_ + (offset - start_), size);  // buf may be null for nothing
  return true;
}

}  // namespace zuvo_files
