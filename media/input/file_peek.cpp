#include "media/input/file_peek.h"

#include <cstring>
#include <new>

#include "platform/files/files.h"

namespace {
const FilePeek kNothing;
}  // namespace

const FilePeek &FilePeeks::of(const char *name) {
  if (!name) return kNothing;
  for (const Entry &e : entries_)
    if (e.name == name) return e.peek;
  if (entries_.size() == kMostNames) return kNothing;
  uint8_t first[kFilePeekBytes];
  uint64_t size = 0;
  const int found = zuvo_file_peek(name, first, kFilePeekBytes, &size);
  Entry &e = entries_.emplace_back();
  e.name = name;
  if (found == ZUVO_PEEK_MISSING) e.peek.state = FilePeek::kMissing;
  if (found != ZUVO_PEEK_READ) return e.peek;
  // A block of exactly the bytes held, so that a reader running over them in memory meets the
  // allocator's bounds where it would have met them in the file's own copy.
  const uint32_t held = size < kFilePeekBytes ? uint32_t(size) : kFilePeekBytes;
  e.bytes.reset(new (std::nothrow) uint8_t[held ? held : 1]);
  if (!e.bytes) return e.peek;
  std::memcpy(e.bytes.get(), first, held);
  e.peek.state = FilePeek::kRead;
  e.peek.size = size;
  e.peek.held = held;
  e.peek.bytes = e.bytes.get();
  return e.peek;
}

const FilePeek &FilePeekOf(FilePeeks *peeks, const char *name) {
  return peeks ? peeks->of(name) : kNothing;
}
