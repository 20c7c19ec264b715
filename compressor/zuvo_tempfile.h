/* The output file of the compressor and of the sound-track mixer: written under a temporary
 * name that this writer holds exclusively, then moved over the output in one step, so that the
 * output name always names one complete movie, old or new.  Internal to zuvomake (C++). */
#ifndef ZUVO_COMPRESSOR_TEMPFILE_H
#define ZUVO_COMPRESSOR_TEMPFILE_H

#include <stdint.h>

struct OLMFile;

/* Texts for the callers' error calls; the second takes the output and the temporary name. */
extern const char kZuvoTempHeldText[];
extern const char kZuvoTempNotReplacedFormat[];

enum ZuvoTempCreate { ZUVO_TEMP_CREATED = 0, ZUVO_TEMP_HELD = 1, ZUVO_TEMP_CREATE_FAILED = 2 };

/* Creates temp_name (or takes over one that a dead writer left) for writing through a buffer of
 * buffer_size bytes.  Null when another writer holds it (*why = ZUVO_TEMP_HELD) or it cannot be
 * created (ZUVO_TEMP_CREATE_FAILED). */
OLMFile *ZuvoTempFileCreate(const char *temp_name, int32_t buffer_size, ZuvoTempCreate *why);

enum ZuvoTempFinish {
  ZUVO_TEMP_MOVED = 0,        /* the output is the new file */
  ZUVO_TEMP_NOT_REPLACED = 1, /* an output exists that cannot be replaced: the new file keeps temp_name */
  ZUVO_TEMP_NOT_MOVED = 2,    /* the move failed otherwise: the new file keeps temp_name */
  ZUVO_TEMP_WRITE_FAILED = 3  /* the file could not be written out: deleted, the output untouched */
};

/* Writes the file out to the disk, moves it over output_name while still held and closes it. */
ZuvoTempFinish ZuvoTempFileFinish(OLMFile *file, const char *temp_name, const char *output_name);

/* Deletes the temporary file while still held and closes it; the output is untouched. */
void ZuvoTempFileDiscard(OLMFile *file, const char *temp_name);

/* Tests only: called just before the move into place (null for none). */
void ZuvoTempFileSetMoveHook(void (*hook)(void));

#endif
