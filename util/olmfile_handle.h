/* Internal to the libraries that carry the buffered file (not exported): records over
 * descriptors that the caller opened itself. */
#ifndef ZUVO_UTIL_OLMFILE_HANDLE_H
#define ZUVO_UTIL_OLMFILE_HANDLE_H

#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A record in writing mode at position 0 that owns fd (OLMFileClose closes it); null, with fd
 * closed, when there is no memory.  A negative fd gives null. */
OLMFile *OLMFileFromHandle(int fd, int32_t buffer_size, const char *name);

/* What OLMFileOpen(buffer_size, name, OLMFILE_READ) gives, over the descriptor of a file that
 * a look has just read (file_peek.h): fd is read only and stands after the first held bytes of
 * the file, which are at bytes, and size is the file's size.  Those bytes are buffered as a
 * first read would have buffered them, and the size is known, so that no system call repeats
 * what the look did.  The record owns fd; null, with fd closed, when there is no memory. */
OLMFile *OLMFileOpenLooked(int fd, int32_t buffer_size, const char *name, const uint8_t *bytes,
                           uint32_t held, uint64_t size);

#ifdef __cplusplus
}
#endif

#endif
