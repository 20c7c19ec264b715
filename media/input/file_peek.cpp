#include "media/input/file_peek.h"

#include <atomic>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "platform/files/files.h"

namespace {
std::atomic<bool> enabled{true};
const FilePeek kNothing;

// FNV-1a, so that a name is compared in full only with a look of the same hash.
uint32_t hash_of(const char *name, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h;
}
}  // namespace

bool FilePeek::lacks(uint32_t at, const void *text, uint32_t n) const {
  return state == kRead && (size < uint64_t(at) + n || std::memcmp(bytes + at, text, n) != 0);
}

FilePeeks::~FilePeeks() {
  drop_held();
  for (int i = 0; i < count_; ++i) utilfree(entries_[i].buffer);
}

void FilePeeks::set_enabled(bool on) { enabled = on; }

const FilePeek &FilePeeks::of(const char *name) {
  const size_t n = name ? std::strlen(name) : kNameSize;
  if (!enabled || n >= kNameSize) return kNothing;
  const uint32_t hash = hash_of(name, n);
  if (const Entry *e = lookup(name, n, hash)) return e->peek;
  Entry *e = add(name, n, hash);
  if (!e) return kNothing;
  if (in_missing_folder(name, n)) {
    e->peek.state = FilePeek::kMissing;
  } else {
    look(e);
    if (e->peek.missing()) note_missing(name, n);
  }
  return e->peek;
}

int FilePeeks::take(const char *name) {
  if (!held_ || !name || std::strcmp(held_->name, name) != 0) return -1;
  const int fd = held_fd_;
  held_ = nullptr;
  held_fd_ = -1;
  return fd;
}

FilePeeks::Entry *FilePeeks::lookup(const char *name, size_t n, uint32_t hash) const {
  for (const FilePeeks *b = this; b; b = b->more_.get())
    for (int i = 0; i < b->count_; ++i) {
      const Entry &e = b->entries_[i];
      if (e.hash == hash && e.length == n && std::memcmp(e.name, name, n) == 0)
        return const_cast<Entry *>(&e);
    }
  return nullptr;
}

FilePeeks::Entry *FilePeeks::find(const char *name) const {
  const size_t n = name ? std::strlen(name) : kNameSize;
  return n < kNameSize ? lookup(name, n, hash_of(name, n)) : nullptr;
}

void FilePeeks::note_refusal(const char *name, Reader reader) {
  if (Entry *e = find(name)) e->refused |= reader;
}

bool FilePeeks::refused(const char *name, Reader reader) const {
  const Entry *e = find(name);
  return e && (e->refused & reader);
}

FilePeeks::Entry *FilePeeks::add(const char *name, size_t n, uint32_t hash) {
  FilePeeks *b = this;
  for (int block = 1; b->count_ == kNames; ++block) {
    if (!b->more_) {
      if (block == kBlocks) return nullptr;
      b->more_ = std::make_unique<FilePeeks>();
    }
    b = b->more_.get();
  }
  Entry &e = b->entries_[b->count_++];
  std::memcpy(e.name, name, n + 1);
  e.length = n;
  e.hash = hash;
  e.peek = FilePeek();
  e.buffer = nullptr;
  e.refused = 0;
  return &e;
}

void FilePeeks::look(Entry *e) {
  drop_held();
  uint8_t first[kFilePeekBytes];
  uint64_t size = 0;
  int fd = -1;
  const int found = zuvo_file_peek_open(e->name, first, kFilePeekBytes, &size, &fd);
  if (found == ZUVO_PEEK_MISSING) e->peek.state = FilePeek::kMissing;
  if (found != ZUVO_PEEK_READ) return;
  // A block of exactly the bytes held, so that a reader running over them in memory meets the
  // allocator's bounds where it would have met them in the file's own copy.
  const uint32_t held = size < kFilePeekBytes ? uint32_t(size) : kFilePeekBytes;
  e->buffer = static_cast<uint8_t *>(utilmalloc(held ? held : 1));
  if (!e->buffer) {
    zuvo_file_close(fd);
    return;
  }
  std::memcpy(e->buffer, first, held);
  e->peek.state = FilePeek::kRead;
  e->peek.size = size;
  e->peek.held = held;
  e->peek.bytes = e->buffer;
  held_ = e;
  held_fd_ = fd;
}

namespace {
// Length of name's folder part, without its last '/'; 0 for a name without one or in the root
// folder, whose folder is always there.
size_t folder_length(const char *name, size_t length) {
  for (size_t i = length; i > 0; --i)
    if (name[i - 1] == '/') return i - 1;
  return 0;
}
}  // namespace

FilePeeks::Folder *FilePeeks::folder_of(const char *name, size_t n) {
  for (int i = 0; i < folder_count_; ++i) {
    Folder &f = folders_[i];
    if (f.length == n && std::memcmp(f.name, name, n) == 0) return &f;
  }
  return nullptr;
}

bool FilePeeks::in_missing_folder(const char *name, size_t length) {
  const size_t n = folder_length(name, length);
  const Folder *f = n ? folder_of(name, n) : nullptr;
  return f && f->missing;
}

void FilePeeks::note_missing(const char *name, size_t length) {
  const size_t n = folder_length(name, length);
  if (n == 0 || folder_count_ == kFolders || folder_of(name, n)) return;
  Folder &f = folders_[folder_count_++];
  std::memcpy(f.name, name, n);
  f.name[n] = 0;
  f.length = n;
  f.missing = zuvo_file_folder_missing(f.name) != 0;
}

void FilePeeks::drop_held() {
  if (held_fd_ >= 0) zuvo_file_close(held_fd_);
  held_ = nullptr;
  held_fd_ = -1;
}

const FilePeek &FilePeekOf(FilePeeks *peeks, const char *name) {
  return peeks ? peeks->of(name) : kNothing;
}

int FilePeekTake(FilePeeks *peeks, const char *name) { return peeks ? peeks->take(name) : -1; }

void FilePeekNoteRefusal(FilePeeks *peeks, const char *name, FilePeeks::Reader reader) {
  if (peeks) peeks->note_refusal(name, reader);
}

bool FilePeekRefused(const FilePeeks *peeks, const char *name, FilePeeks::Reader reader) {
  return peeks && peeks->refused(name, reader);
}
