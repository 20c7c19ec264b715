// What one open of the generic input or the sound sources learns of the files its probes try:
// each name is looked at once (its size and first bytes), so that a probe whose reader would
// refuse the file from those bytes, before anything else it does, refuses it without opening
// the file again.  A probe that learns nothing from the look (not a regular file, a read
// error, more names than the record keeps) runs its reader as before.
#ifndef ZUVO_MEDIA_INPUT_FILE_PEEK_H
#define ZUVO_MEDIA_INPUT_FILE_PEEK_H

#include <cstddef>
#include <cstdint>
#include <memory>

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
  // Read and shorter than n bytes, or holding at offset at other bytes than the n of text.
  bool lacks(uint32_t at, const void *text, uint32_t n) const;
  // Little-endian and big-endian 16-bit values at offset at (at + 2 <= held).
  uint32_t le16(uint32_t at) const { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; }
  uint32_t be16(uint32_t at) const { return uint32_t(bytes[at]) << 8 | bytes[at + 1]; }
  uint32_t le32(uint32_t at) const { return le16(at) | le16(at + 2) << 16; }
};

// The files one open has looked at (with a list, the opens of its members as well, or those
// of one read through it).  Not thread-safe: one open, one thread.
class FilePeeks {
 public:
  FilePeeks() = default;
  FilePeeks(const FilePeeks &) = delete;
  FilePeeks &operator=(const FilePeeks &) = delete;
  ~FilePeeks();

  // The look at name, taken on its first call.
  const FilePeek &of(const char *name);

  // The descriptor of the file that the latest look read, when that look was at name: open for
  // reading and standing after the bytes held, for the caller to keep (and close); else -1.  A
  // probe that reads the file it has just looked at so opens it once.
  int take(const char *name);

  // Readers that refused a file during this open, one bit each: where a probe of the generic
  // input and one of the sound sources open a file by the same call with the same arguments,
  // the second takes the first one's refusal instead of opening the file again.
  enum Reader : uint32_t { kVantOpen = 1 };
  // Notes that reader refused name, which has been looked at (nothing otherwise).
  void note_refusal(const char *name, Reader reader);
  // Whether reader refused name during this open.
  bool refused(const char *name, Reader reader) const;

  // Tests turn the looks off to compare the probes with and without them: every look then
  // finds nothing and every probe runs its reader.
  static void set_enabled(bool on);

 private:
  // Names of one block of looks, and blocks in all: a list names many files, missing ones
  // above all, again and again.  Past them a probe runs its reader as without the looks.
  static constexpr int kNames = 24;
  static constexpr int kBlocks = 11;
  static constexpr size_t kNameSize = 256;
  struct Entry {
    char name[kNameSize];
    size_t length;  // of name
    uint32_t hash;  // of name, compared before the names themselves
    FilePeek peek;
    uint8_t *buffer;  // the bytes held, in a block of their own size
    uint32_t refused;  // Reader bits
  };
  // The entry of name (length bytes, hash its hash) in this block or the blocks after it, or
  // null.
  Entry *lookup(const char *name, size_t length, uint32_t hash) const;
  // The entry of name, or null.
  Entry *find(const char *name) const;
  // A new entry for name in the first block with room; null once every block is full.
  Entry *add(const char *name, size_t length, uint32_t hash);
  // Takes the look of a fresh entry, keeping the file open if it is read.
  void look(Entry *e);
  // Whether name lies in a folder that this record found missing; on a name found missing,
  // asks once for each of its folders whether the folder itself is there.
  bool in_missing_folder(const char *name, size_t length);
  void note_missing(const char *name, size_t length);
  struct Folder;
  // The record of the folder part, folder bytes long, of name; null when there is none.
  Folder *folder_of(const char *name, size_t folder);
  // Closes the latest look's file unless it was taken.
  void drop_held();

  Entry entries_[kNames];
  int count_ = 0;
  // Folders of names found missing (the first block's record only): a name without an
  // extension is tried under six, and a folder that is not there holds none of them.
  static constexpr int kFolders = 8;
  struct Folder {
    char name[kNameSize];
    size_t length;
    bool missing;
  };
  Folder folders_[kFolders];
  int folder_count_ = 0;
  std::unique_ptr<FilePeeks> more_;  // the next block, made once this one is full
  const Entry *held_ = nullptr;      // the latest look, while its file is open at held_fd_
  int held_fd_ = -1;
};

// The look at name through peeks, or one that finds nothing without them.
const FilePeek &FilePeekOf(FilePeeks *peeks, const char *name);
// peeks->take(name), or -1 without them.
int FilePeekTake(FilePeeks *peeks, const char *name);
// peeks->note_refusal(name, reader), nothing without them.
void FilePeekNoteRefusal(FilePeeks *peeks, const char *name, FilePeeks::Reader reader);
// peeks->refused(name, reader), false without them.
bool FilePeekRefused(const FilePeeks *peeks, const char *name, FilePeeks::Reader reader);

#endif
