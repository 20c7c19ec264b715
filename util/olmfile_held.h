/* Internal to the libraries that carry the buffered file (not exported): the bytes that a
 * reading record holds in its buffer ahead of its position, for callers that scan text faster
 * than one OLMFileGet8 at a time. */
#ifndef ZUVO_UTIL_OLMFILE_HELD_H
#define ZUVO_UTIL_OLMFILE_HELD_H

#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How many of the next bytes OLMFileGet8 would take from the buffer before OLMFileAtEnd turns
 * true, with *bytes at the first of them; 0 when a read would need the system (the buffer used
 * up, writing, bits pending, a closed record) or the position is at the end. */
uint32_t OLMFileHeld(OLMFile *f, const uint8_t **bytes);
/* Moves the position past n of those bytes (n at most what OLMFileHeld gave). */
void OLMFileSkipHeld(OLMFile *f, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
