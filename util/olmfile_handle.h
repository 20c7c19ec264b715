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

#ifdef __cplusplus
}
#endif

#endif
