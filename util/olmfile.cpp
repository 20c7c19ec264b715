/*
 * Buffered file records with bit-level reading and writing over a system file handle. One buffer
 * serves both directions: mode 0 reads, with fill bytes valid and offset of them consumed; mode 1
 * writes, with fill as the room and offset bytes held. buffer_pos is always the system's position,
 * and logical_pos derives the caller's position from it. Switching direction goes through
 * to_reading or to_writing, which flush, recompute and seek. bit_count and partial_byte carry a
 * bit stream that the byte calls continue, failures collect in write_error until flush or close,
 * and cached_size tracks a known file size.
 */
#include "util/olmfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "decoder/zuvo_alloc.h"
#include "util/olmfile_handle.h"
#include "util/olmfile_held.h"
#include "platform/files/files.h"

namespace {

constexpr uint64_t kUnknown = ~uint64_t(0);
constexpr uint64_t kPage = 4096;

bool closed(const OLMFile *f) { return !f || f->handle < 0; }

uint64_t logical_pos(const OLMFile *f) {
  if (f->mode == 1) return f->buffer_pos + f->offset;
  // While reading, the partial byte has already been taken from the buffer, so it is subtracted
  // while bits of it remain: buffer_pos 8192, fill 4096, offset 100 gives 4196, or 4195 with bits
  // pending. While writing, held bytes count but pending bits do not.
  return f->buffer_pos - f->fill + f->offset - (f->bit_count ? 1 : 0);
}

void ensure_buffer(OLMFile *f) {
  if (f->buffer || f->buffer_size == 0) return;
  // The buffer is allocated on first use; if that fails, buffer_size becomes 0 and the record
  // works unbuffered from then on.
  f->buffer = static_cast<uint8_t *>(utilmalloc(f->buffer_size));
  if (!f->buffer) f->buffer_size = f->fill = f->offset = 0;
}

bool sys_seek(OLMFile *f, uint64_t pos) {
  if (pos > uint64_t(INT64_MAX)) return false;
  // The seek succeeds only when the system reports the exact position asked for.
  return zuvo_file_seek(f->handle, int64_t(pos), 0) == int64_t(pos);
}

// Writes count bytes at the system position; a short write sets the error flag, and the
// position still moves past the whole count so that later bytes land where they belong.
bool sys_write(OLMFile *f, const void *src, uint64_t count) {
  int64_t n = zuvo_file_write(f->handle, src, size_t(count));
  if (n == int64_t(count)) {
    f->buffer_pos += count;
    return true;
  }
  f->write_error = 1;
  f->buffer_pos += count;
  sys_seek(f, f->buffer_pos);
  return false;
}

// Writing: hands the held bytes to the system.
bool spill(OLMFile *f) {
  if (f->offset == 0) return true;
  uint32_t held = f->offset;
  // offset is cleared before the write, so bytes whose write failed are dropped, not sent again.
  f->offset = 0;
  return sys_write(f, f->buffer, held);
}

uint32_t put_bytes(OLMFile *f, const uint8_t *src, uint32_t count);

// Writing: completes the pending bits with zero bits and puts them as one byte.
void complete_partial(OLMFile *f) {
  if (f->mode != 1 || f->bit_count == 0) return;
  // Only the low bit_count bits are kept, and the rest of the byte is zero: bit_count 3 over 0xB5
  // gives 0x05.
  uint8_t byte = uint8_t(f->partial_byte & ((1u << f->bit_count) - 1));
  f->bit_count = 0;
  f->partial_byte = 0;
  put_bytes(f, &byte, 1);
}

// Reading: every buffered byte counts as consumed, the buffer position staying where it is.
void consume_buffer(OLMFile *f) {
  // With fill equal to offset, logical_pos equals buffer_pos, and the next read refills the buffer
  // from there.
  f->fill = f->offset = f->buffer_size;
}

// A known size grows to the logical position before that position is left.
void note_extent(OLMFile *f) {
  if (f->cached_size == kUnknown) return;
  uint64_t pos = logical_pos(f);
  if (pos > f->cached_size) f->cached_size = pos;
}

// After a switch between reading and writing, the buffer starts at the logical position pos.
// A position the system refuses sets the error flag; the system keeps its position and the
// buffer goes on from there.
void start_buffer_at(OLMFile *f, uint64_t pos) {
  if (pos == f->buffer_pos) return;
  if (!sys_seek(f, pos)) {
    f->write_error = 1;
    return;
  }
  f->buffer_pos = pos;
}

// Reading goes on at the writer's logical position, which does not count a pending partial
// byte: that byte is completed with zero bits and is the first one read.
void to_reading(OLMFile *f) {
  // The position is taken before the partial byte is completed, since completing it moves the
  // writer one byte further.
  const uint64_t pos = logical_pos(f);
  complete_partial(f);
  note_extent(f);
  // After the spill, buffer_pos is the system position past all written bytes, and the seek back
  // to pos happens only if it differs.
  spill(f);
  f->mode = 0;
  consume_buffer(f);
  f->bit_count = 0;
  f->partial_byte = 0;
  start_buffer_at(f, pos);
}

void to_writing(OLMFile *f) {
  const uint64_t pos = logical_pos(f);
  f->mode = 1;
  f->offset = 0;
  // While writing, fill is the room in the buffer, so a buffer that failed to allocate gives 0
  // room and direct writes.
  f->fill = f->buffer_size;
  f->bit_count = 0;
  f->partial_byte = 0;
  start_buffer_at(f, pos);
}

uint32_t get_bytes(OLMFile *f, uint8_t *dest, uint32_t count) {
  if (count == 0 || closed(f)) return 0;
  if (f->mode == 1) to_reading(f);
  ensure_buffer(f);
  uint32_t done = 0;
  for (;;) {
    uint32_t avail = f->fill - f->offset;
    if (avail) {
      uint32_t n = count - done < avail ? count - done : avail;
      std::memcpy(dest + done, f->buffer + f->offset, n);
      f->offset += n;
      done += n;
    }
    if (done == count) return done;
    uint32_t want = count - done;
    // Small remainders refill the whole buffer with one read of up to buffer_size; a remainder of
    // buffer_size or more goes straight into dest.
    if (f->buffer && want < f->buffer_size) {
      int64_t n = zuvo_file_read_some(f->handle, f->buffer, f->buffer_size);
      if (n > 0) {
        f->fill = uint32_t(n);
        f->offset = 0;
        f->buffer_pos += uint64_t(n);
        continue;
      }
      // Nothing more to buffer: the buffer stays fully consumed.
      f->fill = f->offset = 0;
    }
    int64_t n = zuvo_file_read(f->handle, dest + done, want);
    if (n > 0) {
      f->buffer_pos += uint64_t(n);
      done += uint32_t(n);
    }
    // After a direct read the buffer stays consumed, so the next call starts a fresh read at
    // buffer_pos; a short count means the end of the file or a failed read.
    consume_buffer(f);
    if (!f->buffer) f->fill = f->offset = 0;
    return done;
  }
}

uint32_t put_bytes(OLMFile *f, const uint8_t *src, uint32_t count) {
  if (count == 0 || closed(f)) return 0;
  // The buffer is allocated before to_writing, so fill takes the final buffer_size even when
  // allocation fails.
  ensure_buffer(f);
  if (f->mode == 0) to_writing(f);
  uint32_t done = 0;
  while (done < count) {
    uint32_t left = count - done;
    // Only with nothing held, and a remainder at least the buffer's room, are the bytes written
    // straight through. For example, a 4096 buffer holding 4000 bytes that is given 200 copies 96,
    // spills, and then buffers the last 104.
    if (f->offset == 0 && left >= f->fill) {
      sys_write(f, src + done, left);
      return count;
    }
    uint32_t room = f->fill - f->offset;
    uint32_t n = left < room ? left : room;
    std::memcpy(f->buffer + f->offset, src + done, n);
    f->offset += n;
    done += n;
    if (done < count) spill(f);
  }
  return count;
}

// Reading with k bits of the partial byte used: every byte continues the bit stream.
uint32_t get_continued(OLMFile *f, uint8_t *dest, uint32_t count) {
  if (closed(f)) return 0;
  if (f->mode == 1) to_reading(f);
  uint32_t k = f->bit_count;
  uint32_t n = get_bytes(f, dest, count);
  if (k == 0 || n == 0) return n;
  uint32_t prev = f->partial_byte;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t b = dest[i];
    // Each output byte joins the unused high bits of the previous raw byte with the low k bits of
    // the next one; with k 3 that is (prev >> 3) | (b << 5). The last raw byte becomes the new
    // partial byte, and bit_count is unchanged.
    dest[i] = uint8_t((prev >> k) | (b << (8 - k)));
    prev = b;
  }
  f->partial_byte = prev;
  return n;
}

uint32_t put_continued(OLMFile *f, const uint8_t *src, uint32_t count) {
  if (count == 0 || closed(f)) return 0;
  if (f->mode == 0) {
    ensure_buffer(f);
    to_writing(f);
  }
  uint32_t k = f->bit_count;
  if (k == 0) return put_bytes(f, src, count);
  uint8_t chunk[4096];
  uint32_t pending = f->partial_byte;
  for (uint32_t done = 0; done < count;) {
    uint32_t n = count - done < sizeof chunk ? count - done : uint32_t(sizeof chunk);
    for (uint32_t i = 0; i < n; ++i) {
      // The k pending bits sit below each shifted byte, and the byte's top k bits carry on as the
      // next pending value.
      uint32_t v = (uint32_t(src[done + i]) << k) | pending;
      chunk[i] = uint8_t(v);
      pending = v >> 8;
    }
    f->partial_byte = pending;
    put_bytes(f, chunk, n);
    done += n;
  }
  return count;
}

uint64_t set_pos(OLMFile *f, uint64_t pos) {
  uint64_t old = logical_pos(f);
  if (pos == old) return old;
  note_extent(f);
  if (f->mode == 1) {
    // A writer first puts its pending bits and held bytes, so they land at the old position before
    // the seek.
    complete_partial(f);
    note_extent(f);
    spill(f);
  } else if (f->buffer && f->offset < f->fill && pos >= f->buffer_pos - f->fill &&
             pos < f->buffer_pos) {
    f->offset = uint32_t(pos - (f->buffer_pos - f->fill));
    f->bit_count = 0;
    return old;
  }
  if (!sys_seek(f, pos)) {
    // Refused: keep the position reached so far and report it through the error flag.
    f->write_error = 1;
    return old;
  }
  if (f->mode == 0) consume_buffer(f);
  if (!f->buffer) f->fill = f->offset = 0;
  f->buffer_pos = pos;
  f->bit_count = 0;
  f->partial_byte = 0;
  return old;
}

OLMFile *make_record(int fd, int32_t buffer_size, const char *name, uint32_t mode) {
  if (fd < 0) return nullptr;
  OLMFile *f = static_cast<OLMFile *>(utilmalloc(sizeof(OLMFile)));
  if (!f) {
    zuvo_file_close(fd);
    return nullptr;
  }
  std::memset(f, 0, sizeof *f);
  f->handle = fd;
  size_t len = std::strlen(name);
  if (len > sizeof f->name - 1) len = sizeof f->name - 1;
  std::memcpy(f->name, name, len);
  // A negative buffer size is taken as its magnitude, so -4096 and 4096 give the same buffer.
  f->buffer_size = buffer_size < 0 ? uint32_t(0) - uint32_t(buffer_size) : uint32_t(buffer_size);
  f->fill = f->buffer_size;
  // A reader starts with the buffer counted as consumed, at logical position 0, so the first read
  // fills the buffer.
  f->offset = mode == 0 ? f->buffer_size : 0;
  f->cached_size = kUnknown;
  f->mode = mode;
  return f;
}

OLMFile *create(int32_t buffer_size, const char *name) {
  if (!name) return nullptr;
  return make_record(zuvo_file_create(name), buffer_size, name, 1);
}

// A file only read needs no buffer larger than itself (in whole pages): small files get a
// small block.  One that grows while open is still read whole, in more pieces.  size: -1 when
// not known.
void fit_buffer(OLMFile *f, int64_t size) {
  if (size >= 0) {
    // The buffer is rounded up to whole pages and only ever shrinks: a 10000-byte file gives
    // 12288, and an empty one gives 4096.
    uint64_t pages = size > 0 ? (uint64_t(size) + kPage - 1) / kPage * kPage : kPage;
    if (pages < f->buffer_size) f->buffer_size = f->fill = f->offset = uint32_t(pages);
  }
  zuvo_file_advise_sequential(f->handle, size);
}

}  // namespace

OLMFile *OLMFileOpen(int32_t buffer_size, const char *name, uint32_t mode) {
  if (!name || (mode != OLMFILE_READ && mode != OLMFILE_READWRITE)) return nullptr;
  // Reading takes a regular file alone: a FIFO or a device is refused without blocking.
  int64_t size = -1;
  int fd = mode == OLMFILE_READ ? zuvo_file_open_regular_sized(name, &size)
                                : zuvo_file_open_readwrite(name);
  if (fd < 0) return nullptr;
  // Read-write files also start in reading mode, and the first write switches them over.
  OLMFile *f = make_record(fd, buffer_size, name, 0);
  if (!f) return nullptr;
  fit_buffer(f, size);
  return f;
}

OLMFile *OLMFileCreate(int32_t buffer_size, const char *name) { return create(buffer_size, name); }

OLMFile *OLMFileFromHandle(int fd, int32_t buffer_size, const char *name) {
  return make_record(fd, buffer_size, name ? name : "", 1);
}

OLMFile *OLMFileCreateWithRead(int32_t buffer_size, const char *name) {
  return create(buffer_size, name);
}

int OLMFileClose(OLMFile *f) {
  if (!f) return 0;
  int failed = 0;
  if (f->handle >= 0) {
    if (f->mode == 1) {
      complete_partial(f);
      spill(f);
    }
    // The result is 1 when any write, seek or close failed during the record's life; f is freed
    // either way and must not be used again.
    if (zuvo_file_close(f->handle) != 0) f->write_error = 1;
    f->handle = -1;
  }
  failed = f->write_error ? 1 : 0;
  utilfree(f->buffer);
  utilfree(f);
  return failed;
}

uint64_t OLMFileGetPos(OLMFile *f) { return closed(f) ? 0 : logical_pos(f); }

uint64_t OLMFileSetPos(OLMFile *f, uint64_t pos) { return closed(f) ? 0 : set_pos(f, pos); }

uint64_t OLMFileSize(OLMFile *f) {
  if (closed(f)) return 0;
  if (f->cached_size == kUnknown) {
    int64_t s = zuvo_file_size(f->handle);
    // When the system cannot give a size, the logical position stands in for it without being
    // cached.
    if (s < 0) return logical_pos(f);
    f->cached_size = uint64_t(s);
    // Bytes still held in the write buffer may reach beyond the system's size.
    if (f->mode == 1 && f->buffer_pos + f->offset > f->cached_size) f->cached_size = f->buffer_pos + f->offset;
  }
  uint64_t pos = logical_pos(f);
  // The size is never below the logical position, so bytes written past the known end count.
  return pos > f->cached_size ? pos : f->cached_size;
}

uint8_t OLMFileAtEnd(OLMFile *f) {
  if (closed(f)) return 1;
  return logical_pos(f) >= OLMFileSize(f) ? 1 : 0;
}

uint8_t OLMFileIsInBuffer(OLMFile *f, uint64_t pos) {
  if (closed(f) || f->mode != 0 || !f->buffer || f->offset >= f->fill) return 0;
  // This is the same window as the in-buffer path of set_pos, so setting one of these positions
  // makes no system call.
  return pos >= f->buffer_pos - f->fill && pos < f->buffer_pos ? 1 : 0;
}

uint64_t OLMFileBitPos(OLMFile *f) { return closed(f) ? 0 : f->bit_count; }

void OLMFileByteAlign(OLMFile *f) {
  if (closed(f)) return;
  complete_partial(f);
  f->bit_count = 0;
  f->partial_byte = 0;
}

void OLMFileAlign(OLMFile *f, uint32_t n) {
  if (closed(f)) return;
  OLMFileByteAlign(f);
  if (n == 0) return;
  uint64_t pos = logical_pos(f);
  uint64_t rest = pos % n;
  if (rest == 0) return;
  // For example, position 1001 with n 512 has rest 489 and a target of 1024; past the end of the
  // file the gap is filled with zero bytes.
  uint64_t target = pos + (n - rest);
  uint64_t size = OLMFileSize(f);
  if (target <= size) {
    set_pos(f, target);
    return;
  }
  set_pos(f, size);
  static const uint8_t zeros[256] = {0};
  for (uint64_t at = logical_pos(f); at < target;) {
    uint64_t step = target - at < sizeof zeros ? target - at : sizeof zeros;
    put_bytes(f, zeros, uint32_t(step));
    at += step;
  }
}

int OLMFileFlush(OLMFile *f, uint32_t sync) {
  if (closed(f)) return 1;
  if (f->mode == 1) {
    complete_partial(f);
    bool wrote = f->offset > 0;
    spill(f);
    // Syncing happens only when this call spilled bytes.
    if (wrote && sync && zuvo_file_sync(f->handle) != 0) f->write_error = 1;
  } else {
    // A reader only drops its pending bits; the buffered bytes stay.
    f->bit_count = 0;
    f->partial_byte = 0;
  }
  return f->write_error ? 1 : 0;
}

char *OLMFileGetName(OLMFile *f, char *dest) {
  if (closed(f)) return nullptr;
  if (dest) std::memcpy(dest, f->name, sizeof f->name);
  return f->name;
}

uint32_t OLMFileGetTime(OLMFile *f) {
  if (closed(f)) return 0;
  // Only the high 32 bits of the system time are kept, and OLMFileSetTime writes them back with
  // the low half zero.
  return uint32_t(zuvo_file_get_time(f->handle) >> 32);
}

void OLMFileSetTime(OLMFile *f, uint32_t high) {
  if (closed(f)) return;
  if (f->mode == 1) {
    // Held bytes are put before the time is set, so no buffered write follows it.
    complete_partial(f);
    spill(f);
  }
  zuvo_file_set_time(f->handle, uint64_t(high) << 32);
}

uint32_t OLMFileGetNB(OLMFile *f, void *dest, uint32_t count) {
  return get_bytes(f, static_cast<uint8_t *>(dest), count);
}

uint32_t OLMFileGet(OLMFile *f, void *dest, uint32_t count) {
  if (count == 0) return 0;
  return get_continued(f, static_cast<uint8_t *>(dest), count);
}

namespace {
// Bytes beyond the end of the file read as zero.
inline bool fast_get(OLMFile *f, uint32_t size) {
  return f && f->mode == 0 && f->bit_count == 0 && f->fill - f->offset >= size && f->buffer &&
         f->handle >= 0;
}
inline bool fast_put(OLMFile *f, uint32_t size) {
  return f && f->mode == 1 && f->bit_count == 0 && f->fill - f->offset >= size && f->buffer &&
         f->handle >= 0;
}
}  // namespace

uint32_t OLMFileHeld(OLMFile *f, const uint8_t **bytes) {
  if (!fast_get(f, 1)) return 0;
  // The bytes are capped at the file size, and callers pass on what they used through
  // OLMFileSkipHeld.
  const uint64_t pos = logical_pos(f), size = OLMFileSize(f);
  if (pos >= size) return 0;
  const uint32_t held = f->fill - f->offset;
  *bytes = f->buffer + f->offset;
  return size - pos < held ? uint32_t(size - pos) : held;
}

// No checks are made here: n must not exceed the count OLMFileHeld just gave.
void OLMFileSkipHeld(OLMFile *f, uint32_t n) { f->offset += n; }

uint8_t OLMFileGet8(OLMFile *f) {
  if (fast_get(f, 1)) return f->buffer[f->offset++];
  uint8_t b = 0;
  get_continued(f, &b, 1);
  return b;
}

uint16_t OLMFileGet16(OLMFile *f) {
  uint8_t b[2] = {0, 0};
  if (fast_get(f, 2)) {
    std::memcpy(b, f->buffer + f->offset, 2);
    f->offset += 2;
  } else {
    get_continued(f, b, 2);
  }
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t OLMFileGet32(OLMFile *f) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (fast_get(f, 4)) {
    std::memcpy(b, f->buffer + f->offset, 4);
    f->offset += 4;
  } else {
    get_continued(f, b, 4);
  }
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint32_t OLMFileGetBits(OLMFile *f, uint32_t n) {
  if (n == 0 || closed(f)) return 0;
  if (f->mode == 1) to_reading(f);
  // n is mapped onto 1 to 32, so 33 reads 1 bit.
  n = ((n - 1) % 32) + 1;
  uint32_t avail = f->bit_count ? 8 - f->bit_count : 0;
  if (n > avail && f->buffer && f->fill - f->offset >= 4) {
    // Straight from the buffer: the unused bits of the partial byte, then whole bytes, the last
    // of which becomes the partial byte.
    uint32_t need = n - avail, count = (need + 7) / 8;
    const uint8_t *p = f->buffer + f->offset;
    uint64_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v |= uint64_t(p[i]) << (8 * i);
    uint64_t low = avail ? (uint64_t(f->partial_byte & 0xFF) >> f->bit_count) : 0;
    uint64_t bits = low | (v << avail);
    f->offset += count;
    f->partial_byte = p[count - 1];
    f->bit_count = need % 8;
    return uint32_t(n == 32 ? bits : bits & ((uint64_t(1) << n) - 1));
  }
  // The slow path takes whole bytes through the continued stream, then the rem bits: n 12 is 1
  // byte and 4 bits.
  uint32_t whole = n / 8, rem = n % 8;
  uint8_t b[4] = {0, 0, 0, 0};
  if (whole) get_continued(f, b, whole);
  uint32_t result = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  if (rem == 0) return result;
  uint32_t shift = whole * 8;
  avail = f->bit_count ? 8 - f->bit_count : 0;
  if (avail >= rem) {
    result |= ((f->partial_byte >> f->bit_count) & ((1u << rem) - 1)) << shift;
    f->bit_count = (f->bit_count + rem) & 7;
    return result;
  }
  uint32_t low = avail ? (f->partial_byte >> f->bit_count) : 0;
  uint8_t next = 0;
  if (get_bytes(f, &next, 1) == 0) {
    // End of the file: the bits that were there, the partial byte used up.
    f->bit_count = 0;
    return result | (low << shift);
  }
  uint32_t need = rem - avail;
  result |= (low | ((uint32_t(next) & ((1u << need) - 1)) << avail)) << shift;
  f->partial_byte = next;
  f->bit_count = need;
  return result;
}

char *OLMFileGetLine(OLMFile *f, char *dest, uint32_t size) {
  if (!dest) return nullptr;
  if (size == 0) return dest;
  dest[0] = 0;
  if (size < 2 || closed(f)) return dest;
  uint32_t n = 0;
  // Reading stops after '\n' or size - 1 bytes, and any trailing CR and LF are removed, so
  // "ab\r\n" gives "ab".
  while (n < size - 1 && logical_pos(f) < OLMFileSize(f)) {
    uint8_t b = 0;
    if (fast_get(f, 1)) {
      b = f->buffer[f->offset++];
    } else if (get_continued(f, &b, 1) == 0) {
      break;
    }
    dest[n++] = char(b);
    if (b == '\n') break;
  }
  while (n > 0 && (dest[n - 1] == '\n' || dest[n - 1] == '\r')) --n;
  dest[n] = 0;
  return dest;
}

uint32_t OLMFilePutNB(OLMFile *f, const void *src, uint32_t count) {
  return put_bytes(f, static_cast<const uint8_t *>(src), count);
}

uint32_t OLMFilePut(OLMFile *f, const void *src, uint32_t count) {
  return put_continued(f, static_cast<const uint8_t *>(src), count);
}

uint8_t OLMFilePut8(OLMFile *f, uint8_t value) {
  if (fast_put(f, 1)) {
    f->buffer[f->offset++] = value;
  } else {
    put_continued(f, &value, 1);
  }
  return value;
}

uint16_t OLMFilePut16(OLMFile *f, uint16_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  if (fast_put(f, 2)) {
    std::memcpy(f->buffer + f->offset, b, 2);
    f->offset += 2;
  } else {
    put_continued(f, b, 2);
  }
  return value;
}

uint32_t OLMFilePut32(OLMFile *f, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  if (fast_put(f, 4)) {
    std::memcpy(f->buffer + f->offset, b, 4);
    f->offset += 4;
  } else {
    put_continued(f, b, 4);
  }
  return value;
}

void OLMFilePutBits(OLMFile *f, uint32_t value, uint32_t n) {
  if (n == 0 || closed(f)) return;
  if (f->mode == 0) {
    ensure_buffer(f);
    to_writing(f);
  }
  n = ((n - 1) % 32) + 1;
  uint64_t bits = n == 32 ? value : (value & ((1u << n) - 1));
  // acc holds the pending bits below the new ones: bit_count 3 with n 12 makes 15 bits, one whole
  // byte written and 7 bits pending. At most 39 bits give 4 bytes, so b has room.
  uint64_t acc = (uint64_t(f->partial_byte) & ((1u << f->bit_count) - 1)) | (bits << f->bit_count);
  uint32_t total = f->bit_count + n;
  uint32_t whole = total / 8;
  uint8_t b[5];
  for (uint32_t i = 0; i < whole; ++i) b[i] = uint8_t(acc >> (8 * i));
  f->bit_count = total % 8;
  f->partial_byte = uint32_t(acc >> (8 * whole)) & 0xFF;
  if (whole) {
    if (f->mode == 1 && f->buffer && f->fill - f->offset >= whole) {
      std::memcpy(f->buffer + f->offset, b, whole);
      f->offset += whole;
    } else {
      put_bytes(f, b, whole);
    }
  }
}

uint32_t OLMFileErase(const char *name) { return uint32_t(zuvo_file_erase(name)); }

uint32_t OLMFileRename(const char *new_name, const char *existing_name) {
  if (!new_name || !existing_name) return 2;
  // Here the new name comes first, while zuvo_file_move takes the existing name first; 2 is
  // returned for a null name.
  return uint32_t(zuvo_file_move(existing_name, new_name, 0));
}

uint32_t LogString(const char *file_name, const char *text) {
  if (!file_name || !*file_name) return 0;
  // Open or create without ever truncating: an existing log is only appended to.
  int fd;
  do {
    fd = open(file_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // The log is opened as a reader and then moved to its end; the first put switches it to writing,
  // and the result is 1 when the close reports no failure.
  OLMFile *f = make_record(fd, 1024, file_name, 0);
  if (!f) return 0;
  OLMFileSetPos(f, OLMFileSize(f));
  if (text) OLMFilePut(f, text, uint32_t(std::strlen(text)));
  return OLMFileClose(f) == 0 ? 1 : 0;
}
