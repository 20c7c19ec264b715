// What one open of the generic input or the sound sources learns of the files its probes try:
// each name is looked at once (its size and first bytes), so that a probe whose reader refuses
// the file from those bytes refuses it without opening the file, and one that reads a small
// file can read it there.  A probe that learns nothing from the look (not a regular file, a
// read error, more names than the record keeps, or an open that takes no looks) runs its reader
// as it stands.
#ifndef ZUVO_MEDIA_INPUT_FILE_PEEK_H
#define ZUVO_MEDIA_INPUT_FILE_PEEK_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// Bytes kept from the start of each file: every header a probe checks, and the whole of the
// small files whose probes can then run in memory.
constexpr uint32_t kFilePeekBytes = 8192;

struct FilePeek {
  enum State { kNothing, kMissing, kRead };
  State state = kNothing;  // kMissing: no file of that name; kRead: size and bytes are known
  uint64_t size = 0;
  uint32_t held = 0;       // bytes at `bytes`: min(size, kFilePeekBytes)
  const uint8_t *bytes = nullptr;

  bool missing() const { return state == kMissing; }
  bool read() const { return state == kRead; }
  // Read, and every byte of the file held.
  bool whole() const { return state == kRead && held == size; }
};

// The looks of one open (with a list, the opens of its members as well, or those of one read
// call through it).  Each look stays valid while more are taken.  Not thread-safe: one open,
// one thread.
class FilePeeks {
 public:
  // The look at name, taken on its first call.
  const FilePeek &of(const char *name);

 private:
  // A list names many files, missing ones above all, again and again; past this many names a
  // probe runs its reader as without the looks.
  static constexpr size_t kMostNames = 256;
  struct Entry {
    std::string name;
    FilePeek peek;
    std::unique_ptr<uint8_t[]> bytes;  // exactly the bytes held (at least one)
  };
  std::deque<Entry> entries_;
};

// The look at name through peeks, or one that finds nothing without them.
const FilePeek &FilePeekOf(FilePeeks *peeks, const char *name);

#endif
