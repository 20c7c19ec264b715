// Buffered reads for the walks over a file's chunk headers.
#include "platform/avi/avi_block_reader.h"

#include <cstring>

#include "platform/avi/avi_internal.h"

namespace zuvo_avi {

// Requests larger than kBlock are read directly; smaller ones are copied from block_, which is
// refilled from offset whenever the range is not wholly inside its filled part.
bool BlockReader::read(uint64_t offset, void *buf, size_t size) {
  if (size > kBlock) return read_at(fd_, offset, buf, size);
  // Only subtractions are used, each taken after its guard holds, so nothing can underflow or
  // overflow.
  bool inside = offset >= start_ && offset - start_ <= filled_ && size <= filled_ - (offset - start_);
  if (!inside) {
    ssize_t n = read_up_to(fd_, offset, block_, kBlock);
    start_ = offset;
    filled_ = n < 0 ? 0 : size_t(n);
    // A short fill still keeps its bytes for later reads; false only means this request ran past
    // them.
    if (n < 0 || size > filled_) return false;
  }
  memcpy(buf, block_ + (offset - start_), size);
  return true;
}

}  // namespace zuvo_avi
