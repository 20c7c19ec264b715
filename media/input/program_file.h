/* The offset of a movie appended to a player program, read from the program file as data.
 *
 * A player carries a colon and the movie's byte offset in its patchable default command line:
 * in an ELF program the section ".zuvo_cmdline", in a Windows program file the string table's
 * block 2 (strings 16-31), or block 1 when there is no block 2.  The first ':' followed by a
 * digit starts the offset's decimal digits (16-bit characters in a string table).  Every read
 * is bounded by the file; anything that does not parse gives no offset.  Internal to olmutil;
 * compiles as C and as C++. */
#ifndef ZUVO_MEDIA_INPUT_PROGRAM_FILE_H
#define ZUVO_MEDIA_INPUT_PROGRAM_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads count bytes at pos into buffer; nonzero when all of them were there. */
typedef int (*ProgramFileRead)(void *source, uint64_t pos, void *buffer, uint32_t count);

/* Nonzero when a file whose first held bytes are at first can be a program file that the
 * search below reads: an ELF identification or a Windows program's "MZ". */
int ProgramFileKnown(const uint8_t *first, uint64_t held);
/* Finds the offset in a program file of size bytes read through read(source, ...).  Nonzero
 * with *offset set when one was found (below 2^32). */
int ProgramFileMovieOffset(ProgramFileRead read, void *source, uint64_t size, uint64_t *offset);
/* The same over an open descriptor (read with positioned reads; its position is unchanged). */
int ProgramFileMovieOffsetFd(int fd, uint64_t *offset);

#ifdef __cplusplus
}
#endif

#endif
