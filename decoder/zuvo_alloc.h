/* The aligned allocator and the grouped allocation.
 *
 * Every block is 32-byte aligned and carries two bytes in front of it: at -1 the distance from
 * the raw block's start (33..64), at -2 the block's kind (0 = taken from the private heap). */
#ifndef ZUVO_DECODER_ALLOC_H
#define ZUVO_DECODER_ALLOC_H

#include "decoder/olm_alloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers a buffer for the next GroupAllocMake of this thread; *slot receives its address. */
void GroupAllocAdd(void **slot, uint32_t size);
/* One block: the caller's extra part (rounded up to 32) first, the registered buffers after it.
 * Null on failure, with no slot written; the registry is emptied either way. */
void *GroupAllocMake(uint32_t extra);
/* As GroupAllocMake, with the whole block zero. */
void *GroupAllocMakeZeroed(uint32_t extra);
/* The running total of the registered sizes (olmutil counts memory with it). */
uint32_t GroupAllocTotal(void);
/* Entries this thread's registry holds before it grows again (32, 64, 128, ...). */
uint32_t GroupAllocCapacity(void);

/* Where the returned pointer lies for a raw block starting at raw: the first 32-byte boundary
 * at least 33 bytes behind it. */
static inline uintptr_t UtilAlignedPlace(uintptr_t raw) { return raw + 64 - (raw % 32); }

#ifdef __cplusplus
}
#endif

#endif
