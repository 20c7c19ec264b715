/* Files over descriptors with 64-bit positions.  Reads and writes retry on EINTR and loop
 * until the whole count is moved, the file ends or an error occurs. */
#ifndef ZUVO_PLATFORM_FILES_H
#define ZUVO_PLATFORM_FILES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZUVO_FILE_INVALID = -1 };

/* An existing regular file, read only; anything else (a FIFO, a device, a folder) gives -1
 * without blocking or reading from it. */
int zuvo_file_open_read(const char *name);
/* The same, with the file's size in *size (what zuvo_file_size would give) when it opens. */
int zuvo_file_open_regular_sized(const char *name, int64_t *size);
int zuvo_file_open_readwrite(const char *name); /* existing file, read and write */

enum { ZUVO_PEEK_READ = 0, ZUVO_PEEK_MISSING = 1, ZUVO_PEEK_OTHER = 2 };
/* A look at a file's first bytes that blocks on nothing but a regular file: ZUVO_PEEK_READ with
 * its size in *size and its first min(size, count) bytes at buf; ZUVO_PEEK_MISSING when no file
 * of that name exists (ENOENT); ZUVO_PEEK_OTHER for anything else (no permission, a folder, a
 * FIFO or a device, which are not read from, or a read error). */
int zuvo_file_peek(const char *name, void *buf, size_t count, uint64_t *size);
int zuvo_file_create(const char *name);         /* read and write, truncating an existing file */

enum { ZUVO_FILE_HELD = -2 };
/* Creates name for reading and writing, or takes over an existing regular file of that name,
 * and holds it exclusively until the descriptor is closed: a file already held through another
 * descriptor (in this or another process) is left untouched and gives ZUVO_FILE_HELD; one whose
 * holder died is emptied and taken over.  Anything but a regular file gives -1. */
int zuvo_file_create_held(const char *name);

/* Bytes moved (short at the end of the file), or -1 when nothing could be moved for an error. */
int64_t zuvo_file_read(int fd, void *buf, size_t count);
/* One read: bytes moved, which may be fewer than count before the end; 0 at the end, -1 for an
 * error.  For a buffer that is filled with what comes, without a second call to learn that a
 * short file has ended. */
int64_t zuvo_file_read_some(int fd, void *buf, size_t count);
int64_t zuvo_file_write(int fd, const void *buf, size_t count);
/* Reads at offset without moving the file's position: bytes moved (short at the end of the
 * file), or -1 for an error, also after part of the count. */
int64_t zuvo_file_read_at(int fd, uint64_t offset, void *buf, size_t count);
/* whence: 0 from the start, 1 from the current position, 2 from the end; new position or -1. */
int64_t zuvo_file_seek(int fd, int64_t offset, int whence);
int64_t zuvo_file_tell(int fd);
int64_t zuvo_file_size(int fd); /* -1 on error */
int zuvo_file_sync(int fd);     /* 0 on success */
int zuvo_file_close(int fd);    /* 0 on success */
/* Asks the system to read ahead for a file read from start to end, of size bytes (negative: not
 * known).  Files of at most 128 KB, the read-ahead the system gives any file, are left alone:
 * the advice would be one more call that changes nothing. */
void zuvo_file_advise_sequential(int fd, int64_t size);

/* Last-write time in Windows FILETIME units (100 ns since 1601). */
uint64_t zuvo_file_get_time(int fd);
/* Sets access and modification time from a FILETIME value; 0 on success. */
int zuvo_file_set_time(int fd, uint64_t filetime);

/* 0 done, 1 not found, 2 any other failure. */
int zuvo_file_erase(const char *name);
/* Moves existing_name to new_name; replace 0 refuses an existing target.
 * 0 done, 1 existing_name not found, 2 any other failure. */
int zuvo_file_move(const char *existing_name, const char *new_name, int replace);

#ifdef __cplusplus
}
#endif

#endif
