/*
 * Wraps POSIX descriptor calls for the C interface of files.h. Every open goes through open_retry,
 * which adds close-on-exec and retries on EINTR. Opens that must not block on a FIFO open
 * nonblocking, check with fstat for a regular file, and only then clear the flag. Read and write
 * loops retry on EINTR until the count is moved or the file ends, and the time calls convert
 * between timespec and FILETIME units through the 1601-to-1970 offset.
 */
#include "platform/files/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFiletimeEpochSeconds = 11644473600ull;

// Null or empty names give -1 without calling open, leaving errno as it was.
int open_retry(const char *name, int flags, mode_t mode) {
  if (!name || !*name) return -1;
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
}  // namespace

extern "C" {

int zuvo_file_open_read(const char *name) {
  int64_t size;
  return zuvo_file_open_regular_sized(name, &size);
}
int zuvo_file_open_regular_sized(const char *name, int64_t *size) {
  /* Without O_NONBLOCK the open of a FIFO would wait for a writer.  It is the only status flag
   * the open sets that F_SETFL can change, so clearing them all clears just it. */
  int fd = open_retry(name, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return -1;
  }
  *size = int64_t(st.st_size);
  return fd;
}
int zuvo_file_open_readwrite(const char *name) { return open_retry(name, O_RDWR, 0); }

int zuvo_file_peek(const char *name, void *buf, size_t count, uint64_t *size) {
  const int fd = open_retry(name, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  // The name is checked first because a refused empty name leaves errno stale, possibly holding an
  // older ENOENT.
  if (fd < 0) return name && *name && errno == ENOENT ? ZUVO_PEEK_MISSING : ZUVO_PEEK_OTHER;
  int found = ZUVO_PEEK_OTHER;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // want is min(size, count): a 100-byte file peeked with count 8192 reads 100 bytes, and an
    // empty file skips the read yet still reports ZUVO_PEEK_READ.
    const uint64_t want = uint64_t(st.st_size) < count ? uint64_t(st.st_size) : count;
    if (want == 0 || zuvo_file_read(fd, buf, size_t(want)) == int64_t(want)) {
      *size = uint64_t(st.st_size);
      found = ZUVO_PEEK_READ;
    }
  }
  close(fd);
  return found;
}

int zuvo_file_create(const char *name) { return open_retry(name, O_RDWR | O_CREAT | O_TRUNC, 0666); }

int zuvo_file_create_held(const char *name) {
  /* The holder may rename or delete the file it holds and then close it; a descriptor opened
   * just before that gets the hold on a file that no longer carries the name, so the name is
   * looked up again once held. */
  for (int attempt = 0; attempt < 16; attempt++) {
    // No O_TRUNC here: a file held elsewhere must stay untouched, so emptying waits until the lock
    // is taken.
    int fd = open_retry(name, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    struct stat held, named;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return -1;
    }
    int r;
    do {
      r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    // ENOLCK or EOPNOTSUPP, a file system without these locks, falls through and the file is used
    // unheld; EWOULDBLOCK means another descriptor holds it.
    if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP) { /* without locks: unheld */
      int held_elsewhere = errno == EWOULDBLOCK;
      close(fd);
      return held_elsewhere ? ZUVO_FILE_HELD : -1;
    }
    // If the holder renamed or deleted the file before closing, the name now leads to another
    // device or inode, so the name is opened again, up to 16 times.
    if (stat(name, &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      close(fd);
      continue;
    }
    // Truncating only after the lock empties a file whose holder died, never one still held.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

// An error after some bytes returns the partial count, so -1 means nothing was read.
int64_t zuvo_file_read(int fd, void *buf, size_t count) {
  size_t done = 0;
  char *p = static_cast<char *>(buf);
  while (done < count) {
    ssize_t n = read(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? int64_t(done) : -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t zuvo_file_read_some(int fd, void *buf, size_t count) {
  for (;;) {
    ssize_t n = read(fd, buf, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Unlike zuvo_file_read, an error after part of the count gives -1, so the bytes already at buf
// are not reported.
int64_t zuvo_file_read_at(int fd, uint64_t offset, void *buf, size_t count) {
  size_t done = 0;
  char *p = static_cast<char *>(buf);
  while (done < count) {
    ssize_t n = pread(fd, p + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t zuvo_file_write(int fd, const void *buf, size_t count) {
  size_t done = 0;
  const char *p = static_cast<const char *>(buf);
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? int64_t(done) : -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t zuvo_file_seek(int fd, int64_t offset, int whence) {
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  off_t r = lseek(fd, off_t(offset), w);
  return r < 0 ? -1 : int64_t(r);
}

int64_t zuvo_file_tell(int fd) { return zuvo_file_seek(fd, 0, 1); }

int64_t zuvo_file_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

int zuvo_file_sync(int fd) { return fsync(fd) == 0 ? 0 : -1; }

int zuvo_file_close(int fd) {
  if (fd < 0) return -1;
  // Linux releases the descriptor even when close reports EINTR: never retry.
  return close(fd) == 0 ? 0 : -1;
}

void zuvo_file_advise_sequential(int fd, int64_t size) {
  // 128 << 10 is 131072: a file of exactly that size is left alone, while a negative size is
  // advised; offset 0 with length 0 covers the whole file.
  if (size < 0 || size > (128 << 10)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

uint64_t zuvo_file_get_time(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  // Anything below 100 ns is dropped; Unix second 0 gives 116444736000000000.
  return (uint64_t(st.st_mtim.tv_sec) + kFiletimeEpochSeconds) * 10000000ull +
         uint64_t(st.st_mtim.tv_nsec) / 100u;
}

int zuvo_file_set_time(int fd, uint64_t filetime) {
  // The unsigned subtraction wraps for times before 1970, so the next line clamps those to the
  // Unix epoch.
  uint64_t units = filetime - kFiletimeEpochSeconds * 10000000ull;
  if (filetime < kFiletimeEpochSeconds * 10000000ull) units = 0;
  timespec ts[2];
  ts[0].tv_sec = time_t(units / 10000000ull);
  ts[0].tv_nsec = long(units % 10000000ull) * 100;
  ts[1] = ts[0];
  return futimens(fd, ts) == 0 ? 0 : -1;
}

int zuvo_file_erase(const char *name) {
  if (!name || !*name) return 2;
  if (unlink(name) == 0) return 0;
  return errno == ENOENT ? 1 : 2;
}

int zuvo_file_move(const char *existing_name, const char *new_name, int replace) {
  if (!existing_name || !*existing_name || !new_name || !*new_name) return 2;
  int r;
  if (replace) {
    r = rename(existing_name, new_name);
  } else {
    r = int(syscall(SYS_renameat2, AT_FDCWD, existing_name, AT_FDCWD, new_name, 1 /* RENAME_NOREPLACE */));
  }
  if (r == 0) return 0;
  // ENOENT can also mean the folder of new_name is missing, so 1 is given only when existing_name
  // is really absent.
  return errno == ENOENT && access(existing_name, F_OK) != 0 ? 1 : 2;
}

}  // extern "C"
