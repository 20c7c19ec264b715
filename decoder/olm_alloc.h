/* The allocator that olmutil exports: 32-byte aligned blocks, freed with utilfree.
 * Compiles as C and as C++. */
#ifndef ZUVO_DECODER_OLM_ALLOC_H
#define ZUVO_DECODER_OLM_ALLOC_H

#include <stdint.h>

#include "platform/export.h"

/* Null when size is 0 or the memory is not there. */
ZUVO_EXPORT(OLM) void *utilmalloc(uint32_t size);
/* Null is ignored. */
ZUVO_EXPORT(OLM) void utilfree(void *block);

#endif
