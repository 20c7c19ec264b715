/* Bit reader over a coded plane: consecutive 32-bit little-endian words, bits taken from the
 * least significant end, every field least significant bit first.
 *
 * The reader works on offsets into a bounded buffer.  It takes a new word only when a read
 * needs a bit that the current word no longer holds; a peek (for a code lookup) may look into
 * the next word without taking it.  Bits consumed past the end of the buffer read as zero and
 * set `overrun`, which the callers report as damage. */
#ifndef ZUVO_DECODER_BITREADER_H
#define ZUVO_DECODER_BITREADER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef struct ZuvoBitReader {
  const uint8_t *data; /* start of the buffer */
  size_t size;         /* bytes in the buffer */
  size_t next;         /* offset of the next word not yet taken */
  uint32_t bits;       /* unread bits of the current word, next bit at bit 0 */
  uint32_t count;      /* how many bits `bits` still holds (0..32) */
  uint32_t overrun;    /* nonzero once a read took bits beyond the buffer */
} ZuvoBitReader;

/* The word at `offset`; bytes beyond the buffer read as zero. */
static inline uint32_t ZuvoBitWordAt(const ZuvoBitReader *r, size_t offset) {
  if (offset >= r->size) return 0;
  uint32_t w = 0;
  if (r->size - offset >= 4) {
    memcpy(&w, r->data + offset, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
  }
  size_t n = r->size - offset < 4 ? r->size - offset : 4;
  for (size_t i = 0; i < n; i++) w |= (uint32_t)r->data[offset + i] << (8 * i);
  return w;
}

static inline void ZuvoBitReaderInit(ZuvoBitReader *r, const uint8_t *data, size_t size, size_t start) {
  r->data = data;
  r->size = size;
  r->next = start;
  r->bits = 0;
  r->count = 0;
  r->overrun = 0;
}

/* Takes the next word into the reader. */
static inline uint32_t ZuvoBitTakeWord(ZuvoBitReader *r) {
  if (r->next >= r->size) {
    r->overrun = 1; /* nothing left: reads as zero, the position stays */
    return 0;
  }
  uint32_t w = ZuvoBitWordAt(r, r->next);
  r->next += 4;
  return w;
}

/* Reads an n-bit field, 0 <= n <= 31. */
static inline uint32_t ZuvoReadBits(ZuvoBitReader *r, uint32_t n) {
  if (n == 0) return 0;
  uint32_t mask = (1u << n) - 1u;
  if (r->count >= n) {
    uint32_t v = r->bits & mask;
    r->bits = n < 32 ? r->bits >> n : 0;
    r->count -= n;
    return v;
  }
  uint32_t low = r->count ? r->bits : 0;
  uint32_t have = r->count;
  uint32_t w = ZuvoBitTakeWord(r);
  uint32_t rest = n - have;
  uint32_t v = (low | (w << have)) & mask;
  r->bits = w >> rest;
  r->count = 32 - rest;
  return v;
}

static inline uint32_t ZuvoReadBit(ZuvoBitReader *r) { return ZuvoReadBits(r, 1); }

/* The next n bits (n <= 16) without taking them. */
static inline uint32_t ZuvoPeekBits(const ZuvoBitReader *r, uint32_t n) {
  uint32_t mask = (1u << n) - 1u;
  if (r->count >= n) return r->bits & mask;
  uint32_t low = r->count ? r->bits : 0;
  return (low | (ZuvoBitWordAt(r, r->next) << r->count)) & mask;
}

/* Offset of the first word from which no bit was taken: where the next plane begins. */
static inline size_t ZuvoBitReaderEnd(const ZuvoBitReader *r) { return r->next; }

#endif
