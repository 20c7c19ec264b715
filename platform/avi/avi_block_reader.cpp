// Buffered reads for the walks over a file's chunk headers.
#include "platform/avi/avi_block_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/avi/avi_internal.h"

namespace zuvo_avi {

namespace {

// Up to size bytes at offset, fewer where the file ends; -1 on an error.
ssize_t read_up_to(int fd, uint64_t offset, uint8_t *p, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, p + got, size - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

}  // namespace

bool BlockReader::read(uint64_t offset, void *buf, size_t size) {
  if (size > kBlock) return read_at(fd_, offset, buf, size);
  bool inside = offset >= start_ && offset - start_ <= filled_ && size <= filled_ - (offset - start_);
  if (!inside) {
    ssize_t n = read_up_to(fd_, offset, block_, kBlock);
    start_ = offset;
    filled_ = n < 0 ? 0 : size_t(n);
    if (n < 0 || size > filled_) return false;
  }
  memcpy(buf, block_ + (offset - start_), size);
  return true;
}

}  // namespace zuvo_avi
