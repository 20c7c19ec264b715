/* The default reader: descriptor reads through a read-ahead ring of 16 KB blocks.
 *
 * One producer (IdleFill, on the I/O service thread or the caller's thread) and one consumer
 * (ReadFrame, on the caller's thread) share the ring.  The buffered and free counts change only
 * by atomic additions; the write pointer belongs to the producer, the read pointer to the
 * consumer.  IdleFill runs only under the read-ahead task's mutex (tried, never waited for);
 * ReadFrame takes the mutex only to seek or to read the file directly. */
#include <cstring>

#include "decoder/zuvo_timer.h"
#include "decoder/zuvo_video.h"
#include "platform/clock/clock.h"
#include "platform/files/files.h"

namespace {

uint32_t atomic_get(const uint32_t *p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void atomic_add(uint32_t *p, uint32_t v) { __atomic_fetch_add(p, v, __ATOMIC_ACQ_REL); }
void atomic_sub(uint32_t *p, uint32_t v) { __atomic_fetch_sub(p, v, __ATOMIC_ACQ_REL); }

/* Flags and targets that both sides read and write. */
uint32_t error_of(const ZuvoReader *r) { return __atomic_load_n(&r->read_error, __ATOMIC_RELAXED); }
void set_error(ZuvoReader *r) { __atomic_store_n(&r->read_error, 1u, __ATOMIC_RELAXED); }
void store_target(ZuvoReader *r, uint32_t v) { __atomic_store_n(&r->fill_target, v, __ATOMIC_RELAXED); }
/* Statistics counters: the background fill adds to them while the playback reads them. */
template <typename T>
void count(T *counter, T n) {
  __atomic_fetch_add(counter, n, __ATOMIC_RELAXED);
}

void lock(ZuvoReader *r) {
  if (r->Lock) r->Lock(r);
}
void unlock(ZuvoReader *r) {
  if (r->Unlock) r->Unlock(r);
}

/* Reads count bytes from the current descriptor position; a short read sets the error flag. */
uint32_t file_read(ZuvoReader *r, void *buffer, uint32_t count) {
  if (count == 0) return 0;
  int64_t got = zuvo_file_read(r->fd, buffer, count);
  if (got < 0) got = 0;
  if (uint64_t(got) < count) set_error(r);
  return uint32_t(got);
}

bool file_seek(ZuvoReader *r, uint64_t position) {
  if (zuvo_file_seek(r->fd, int64_t(r->base_offset + position), 0) < 0) {
    set_error(r);
    return false;
  }
  r->file_position = position;
  return true;
}

/* Simulated read speed: the debt is what the read should have taken minus what it took; a
 * positive debt is slept off, and any oversleep is credited to the next read. */
void throttle(ZuvoReader *r, uint32_t bytes, uint32_t started) {
  if (r->speed == 0) return;
  int64_t should = int64_t(bytes) * 1000 / r->speed;
  int64_t debt = int64_t(r->throttle_debt) + should - int64_t(uint32_t(OLMTimerRead() - started));
  while (debt > 0) {
    uint32_t t = OLMTimerRead();
    zuvo_sleep_ms(uint32_t(debt));
    uint32_t waited = OLMTimerRead() - t;
    debt -= waited ? waited : 1;
  }
  if (debt < -100000) debt = -100000;
  r->throttle_debt = int32_t(debt);
}

void set_fill_target(ZuvoReader *r) {
  uint64_t left = r->file_size > r->logical_position ? r->file_size - r->logical_position : 0;
  store_target(r, uint32_t(left < r->capacity ? left : r->capacity));
}

uint32_t ReadAt(ZuvoReader *r, int64_t position, void *buffer, uint32_t bytes) {
  lock(r);
  uint32_t got = 0;
  bool ok = true;
  if (position >= 0 && uint64_t(position) != r->file_position) {
    ok = file_seek(r, uint64_t(position));
    if (ok) r->logical_position = uint64_t(position);
  }
  if (ok) {
    uint32_t t = OLMTimerRead();
    got = file_read(r, buffer, bytes);
    count(&r->read_ms, OLMTimerRead() - t);
    count<uint64_t>(&r->bytes_read, got);
    r->file_position += got;
    r->logical_position += got;
  } else {
    set_error(r);
  }
  set_fill_target(r);
  unlock(r);
  return got;
}

/* Drops n bytes from the front of the ring. */
void ring_skip(ZuvoReader *r, uint32_t n) {
  r->read_ptr += n;
  if (r->read_ptr >= r->ring_end) r->read_ptr -= r->capacity;
  atomic_sub(&r->buffered, n);
  atomic_add(&r->free_bytes, n);
  r->logical_position += n;
}

/* Copies up to want bytes out of the ring; returns the count. */
uint32_t ring_take(ZuvoReader *r, uint8_t *out, uint32_t want) {
  uint32_t have = atomic_get(&r->buffered);
  uint32_t n = have < want ? have : want;
  if (n == 0) return 0;
  uint32_t first = uint32_t(r->ring_end - r->read_ptr);
  if (first > n) first = n;
  memcpy(out, r->read_ptr, first);
  if (n > first) memcpy(out + first, r->ring_base, n - first);
  ring_skip(r, n);
  return n;
}

uint32_t ReadFrame(ZuvoReader *r, uint32_t frame, int64_t position, void *buffer, uint32_t bytes) {
  (void)frame;
  if (error_of(r)) return 0;
  uint32_t start = OLMTimerRead();
  bool locked = false;
  if (position >= 0 && uint64_t(position) != r->logical_position) {
    lock(r);
    locked = true;
    uint64_t pos = uint64_t(position);
    if (pos > r->logical_position && pos <= r->file_position &&
        pos - r->logical_position <= atomic_get(&r->buffered)) {
      ring_skip(r, uint32_t(pos - r->logical_position));
    } else {
      __atomic_store_n(&r->buffered, 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&r->free_bytes, r->capacity, __ATOMIC_RELEASE);
      r->read_ptr = r->write_ptr = r->ring_base;
      r->logical_position = pos;
      file_seek(r, pos);
    }
  }
  uint8_t *out = static_cast<uint8_t *>(buffer);
  uint32_t done = 0;
  while (done < bytes && !error_of(r)) {
    done += ring_take(r, out + done, bytes - done);
    if (done == bytes) break;
    if (!locked) {
      lock(r); /* a background fill may just have finished: look again */
      locked = true;
      continue;
    }
    uint32_t t = OLMTimerRead();
    uint32_t want = bytes - done;
    uint32_t got = file_read(r, out + done, want);
    r->file_position += got;
    r->logical_position += got;
    count<uint64_t>(&r->bytes_read, got);
    done += got;
    throttle(r, got, t);
    count(&r->read_ms, OLMTimerRead() - t);
    break;
  }
  r->read_frame_ms += OLMTimerRead() - start;
  set_fill_target(r);
  uint32_t have = atomic_get(&r->buffered);
  uint32_t target = __atomic_load_n(&r->fill_target, __ATOMIC_RELAXED);
  if (uint64_t(have) + ZUVO_RING_BLOCK > target && have < target) store_target(r, have);
  if (locked) unlock(r);
  return done;
}

uint32_t RoundRingSize(ZuvoReader *r, uint32_t wanted) {
  (void)r;
  uint64_t s = (uint64_t(wanted) + ZUVO_RING_BLOCK - 1) / ZUVO_RING_BLOCK * ZUVO_RING_BLOCK;
  return s > 0xFFFFC000u ? 0xFFFFC000u : uint32_t(s);
}

void SetRing(ZuvoReader *r, uint8_t *ring, uint32_t size, uint64_t file_size, uint32_t speed) {
  lock(r);
  r->capacity = ring ? size / ZUVO_RING_BLOCK * ZUVO_RING_BLOCK : 0;
  r->ring_base = r->read_ptr = r->write_ptr = ring;
  r->ring_end = ring ? ring + r->capacity : ring;
  __atomic_store_n(&r->free_bytes, r->capacity, __ATOMIC_RELEASE);
  __atomic_store_n(&r->buffered, 0u, __ATOMIC_RELEASE);
  r->file_size = file_size;
  r->speed = speed;
  set_fill_target(r);
  unlock(r);
}

int32_t IdleFill(ZuvoReader *r) {
  if (error_of(r)) return 0;
  if (!r->TryLock || !r->TryLock(r)) {
    if (r->Yield) r->Yield(r);
    return -1;
  }
  if (atomic_get(&r->free_bytes) < ZUVO_RING_BLOCK || r->ring_base == nullptr ||
      r->file_position + ZUVO_RING_BLOCK > r->file_size) {
    /* The last partial block of a file is never read ahead; ReadFrame reads it directly. */
    store_target(r, atomic_get(&r->buffered));
    unlock(r);
    return 0;
  }
  uint32_t during = __atomic_load_n(&r->decoder_call, __ATOMIC_RELAXED);
  uint32_t t = OLMTimerRead();
  __atomic_store_n(&r->background_read, 1u, __ATOMIC_RELAXED);
  uint32_t got = file_read(r, r->write_ptr, ZUVO_RING_BLOCK);
  __atomic_store_n(&r->background_read, 0u, __ATOMIC_RELAXED);
  count<uint64_t>(&r->bytes_read, got);
  r->file_position += got;
  r->write_ptr += got;
  if (r->write_ptr >= r->ring_end) r->write_ptr = r->ring_base;
  atomic_sub(&r->free_bytes, got);
  atomic_add(&r->buffered, got);
  uint32_t have = atomic_get(&r->buffered);
  if (have > r->high_water) __atomic_store_n(&r->high_water, have, __ATOMIC_RELAXED);
  throttle(r, got, t);
  uint32_t ms = OLMTimerRead() - t;
  count(&r->read_ms, ms);
  if (during || __atomic_load_n(&r->decoder_call, __ATOMIC_RELAXED))
    count(&r->idle_ms_during, ms);
  else
    count(&r->idle_ms_outside, ms);
  unlock(r);
  return int32_t(got);
}

void Close(ZuvoReader *r) {
  lock(r);
  if (!r->handle_given && r->fd >= 0) zuvo_file_close(r->fd);
  r->fd = -1;
  unlock(r);
}

}  // namespace

extern "C" int ZuvoFileReaderOpen(ZuvoReader *reader, const char *name, int fd, uint32_t flags) {
  memset(reader, 0, sizeof *reader);
  reader->fd = -1;
  /* Until SetRing stores the movie's size this is the size really available, which opening
   * bounds the header against. */
  int64_t size = -1;
  if (flags & ZUVO_OPEN_HANDLE) {
    if (fd < 0) return 0;
    int64_t base = zuvo_file_tell(fd); /* a pipe or a terminal cannot seek: refused */
    if (base < 0) return 0;
    reader->fd = fd;
    reader->handle_given = 1;
    reader->base_offset = uint64_t(base);
    reader->file_position = 0;
    size = zuvo_file_size(fd);
  } else {
    if (!name) return 0;
    reader->fd = zuvo_file_open_regular_sized(name, &size);
    if (reader->fd < 0) return 0;
    zuvo_file_advise_sequential(reader->fd, size);
  }
  reader->file_size = size > int64_t(reader->base_offset) ? uint64_t(size) - reader->base_offset : 0;
  reader->ReadAt = ReadAt;
  reader->ReadFrame = ReadFrame;
  reader->RoundRingSize = RoundRingSize;
  reader->SetRing = SetRing;
  reader->IdleFill = IdleFill;
  reader->Close = Close;
  return 1;
}

extern "C" void ZuvoReaderLock(ZuvoReader *r) { ServiceTaskLock(&r->task); }
extern "C" int ZuvoReaderTryLock(ZuvoReader *r) { return ServiceTaskTryLock(&r->task); }
extern "C" void ZuvoReaderUnlock(ZuvoReader *r) { ServiceTaskUnlock(&r->task); }
extern "C" void ZuvoReaderYield(ZuvoReader *r) {
  (void)r;
  zuvo_sleep_ms(0);
}
