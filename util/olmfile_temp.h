/* Output files written under a temporary name that the writer holds exclusively, then moved
 * over the output in one step, so that the output name always names one complete file, old or
 * new.  Internal to the libraries that carry the buffered file (C++). */
#ifndef ZUVO_UTIL_OLMFILE_TEMP_H
#define ZUVO_UTIL_OLMFILE_TEMP_H

#include <stdint.h>

struct OLMFile;

enum ZuvoTempCreate { ZUVO_TEMP_CREATED = 0, ZUVO_TEMP_HELD = 1, ZUVO_TEMP_CREATE_FAILED = 2 };

/* Creates temp_name (or takes over one that a dead writer left) for writing through a buffer of
 * buffer_size bytes.  Null when another writer holds it (*why = ZUVO_TEMP_HELD) or it cannot be
 * created (ZUVO_TEMP_CREATE_FAILED).  The record's descriptor may also be written directly. */
OLMFile *ZuvoTempFileCreate(const char *temp_name, int32_t buffer_size, ZuvoTempCreate *why);

enum ZuvoTempFinish {
  ZUVO_TEMP_MOVED = 0,        /* the output is the new file */
  ZUVO_TEMP_NOT_REPLACED = 1, /* an output exists that cannot be replaced */
  ZUVO_TEMP_NOT_MOVED = 2,    /* the move failed otherwise */
  ZUVO_TEMP_WRITE_FAILED = 3  /* the file could not be written out: deleted, the output untouched */
};

/* Flags of ZuvoTempFileFinish. */
enum {
  ZUVO_TEMP_DISCARD_UNMOVED = 1, /* a new file that was not moved is deleted, not kept */
  ZUVO_TEMP_UNSYNCED = 2         /* not waited for on the disk (small files written in numbers) */
};

/* Writes the file out to the disk, moves it over output_name while still held and closes it.
 * A file that was not moved keeps temp_name, or is deleted (while still held) with
 * ZUVO_TEMP_DISCARD_UNMOVED. */
ZuvoTempFinish ZuvoTempFileFinish(OLMFile *file, const char *temp_name, const char *output_name,
                                  uint32_t flags);

/* Deletes the temporary file while still held and closes it; the output is untouched. */
void ZuvoTempFileDiscard(OLMFile *file, const char *temp_name);

/* Tests only: called just before the move into place (null for none). */
void ZuvoTempFileSetMoveHook(void (*hook)(void));

#endif
