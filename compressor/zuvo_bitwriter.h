/* Bounded bit writer: bits packed least significant first into 32-bit little-endian words.
 * A write that would pass the buffer's end is dropped and sets overflow. */
#ifndef ZUVO_COMPRESSOR_BITWRITER_H
#define ZUVO_COMPRESSOR_BITWRITER_H

#include <stddef.h>
#include <stdint.h>

typedef struct ZuvoBitWriter {
  uint8_t *data;
  size_t capacity; /* bytes */
  size_t bytes;    /* whole words flushed so far (a multiple of 4) */
  uint64_t acc;    /* pending bits, low first */
  uint32_t fill;   /* pending bit count (0..31 between calls) */
  uint32_t overflow;
  uint64_t total;  /* bits written */
} ZuvoBitWriter;

static inline void ZuvoBitWriterInit(ZuvoBitWriter *w, uint8_t *data, size_t capacity) {
  w->data = data;
  w->capacity = capacity;
  w->bytes = 0;
  w->acc = 0;
  w->fill = 0;
  w->overflow = 0;
  w->total = 0;
}

/* Appends the low n bits of v (n <= 32). */
static inline void ZuvoPutBits(ZuvoBitWriter *w, uint32_t v, uint32_t n) {
  if (n == 0) return;
  if (n < 32) v &= (1u << n) - 1u;
  w->acc |= (uint64_t)v << w->fill;
  w->fill += n;
  w->total += n;
  if (w->fill >= 32) {
    if (w->bytes + 4 <= w->capacity) {
      uint32_t word = (uint32_t)w->acc;
      w->data[w->bytes] = (uint8_t)word;
      w->data[w->bytes + 1] = (uint8_t)(word >> 8);
      w->data[w->bytes + 2] = (uint8_t)(word >> 16);
      w->data[w->bytes + 3] = (uint8_t)(word >> 24);
      w->bytes += 4;
    } else {
      w->overflow = 1;
    }
    w->acc >>= 32;
    w->fill -= 32;
  }
}

static inline void ZuvoPutBit(ZuvoBitWriter *w, uint32_t bit) { ZuvoPutBits(w, bit, 1); }

/* Pads with zero bits to a whole word; returns the size in bytes. */
static inline size_t ZuvoBitWriterFinish(ZuvoBitWriter *w) {
  if (w->fill) ZuvoPutBits(w, 0, 32 - w->fill);
  return w->bytes;
}

/* Counts bits only (the same coders drive it with a null buffer). */
static inline void ZuvoBitCounterInit(ZuvoBitWriter *w) { ZuvoBitWriterInit(w, NULL, 0); }

#ifdef __cplusplus
extern "C" {
#endif
/* Appends n bits of src, read from its start in the same bit order. */
void ZuvoCopyBits(ZuvoBitWriter *out, const uint8_t *src, uint64_t n);
#ifdef __cplusplus
}
#endif

#endif
