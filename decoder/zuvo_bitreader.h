/* Bit reader over a coded plane: consecutive 32-bit little-endian words, bits taken from the
 * least significant end, every field least significant bit first.  That is the same as the
 * bytes in order, each byte least significant bit first, so the reader works on bytes.
 *
 * The reader keeps up to 63 bits ahead in a 64-bit cache.  A refill loads eight bytes at once
 * and moves on by as many whole bytes as the cache takes, without a branch on how many bits
 * are left; only a refill near the end of the buffer reads byte by byte.  Bits past the end of
 * the buffer read as zero.  A plane is framed in whole words, so a read that takes a bit beyond
 * the word holding the buffer's last byte is an overrun, which the callers report as damage. */
#ifndef ZUVO_DECODER_BITREADER_H
#define ZUVO_DECODER_BITREADER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef struct ZuvoBitReader {
  const uint8_t *data; /* start of the buffer */
  size_t size;         /* bytes in the buffer */
  size_t start;        /* offset of the first word */
  size_t limit;        /* offset just past the last word that holds bytes of the buffer */
  size_t pos;          /* offset of the next byte not yet in the cache (may pass size) */
  uint64_t cache;      /* bits read ahead, next bit at bit 0; bits above count are 0 or the stream's */
  uint32_t count;      /* how many bits of the cache are unread (0..63) */
} ZuvoBitReader;

static inline void ZuvoBitReaderInit(ZuvoBitReader *r, const uint8_t *data, size_t size, size_t start) {
  r->data = data;
  r->size = size;
  r->start = start;
  r->limit = start < size ? start + (size - start + 3) / 4 * 4 : start;
  r->pos = start;
  r->cache = 0;
  r->count = 0;
}

/* Fills the cache to 56..63 unread bits.  Bytes past the buffer read as zero. */
static inline void ZuvoBitRefill(ZuvoBitReader *r) {
  uint64_t w = 0;
  if (r->size >= 8 && r->pos <= r->size - 8) {
    memcpy(&w, r->data + r->pos, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
  } else {
    for (size_t i = 0; i < 8 && r->pos + i < r->size; i++) w |= (uint64_t)r->data[r->pos + i] << (8 * i);
  }
  r->cache |= w << r->count;
  r->pos += (63 - r->count) >> 3;
  r->count |= 56;
}

/* Bits taken so far, counted from the first word. */
static inline uint64_t ZuvoBitsTaken(const ZuvoBitReader *r) {
  return 8 * (uint64_t)(r->pos - r->start) - r->count;
}

/* Nonzero once a read took bits beyond the last word of the buffer. */
static inline uint32_t ZuvoBitOverrun(const ZuvoBitReader *r) {
  return ZuvoBitsTaken(r) > 8 * (uint64_t)(r->limit - r->start);
}

/* Reads an n-bit field, 0 <= n <= 32. */
static inline uint32_t ZuvoReadBits(ZuvoBitReader *r, uint32_t n) {
  if (r->count < n) ZuvoBitRefill(r);
  uint32_t v = (uint32_t)(r->cache & ((1ull << n) - 1u));
  r->cache >>= n;
  r->count -= n;
  return v;
}

static inline uint32_t ZuvoReadBit(ZuvoBitReader *r) { return ZuvoReadBits(r, 1); }

/* Takes n bits that a peek of at least n bits has put in the cache. */
static inline void ZuvoSkipPeeked(ZuvoBitReader *r, uint32_t n) {
  r->cache >>= n;
  r->count -= n;
}

/* The next n bits (n <= 32) without taking them. */
static inline uint32_t ZuvoPeekBits(ZuvoBitReader *r, uint32_t n) {
  if (r->count < n) ZuvoBitRefill(r);
  return (uint32_t)(r->cache & ((1ull << n) - 1u));
}

/* Offset of the first word from which no bit was taken: where the next plane begins. */
static inline size_t ZuvoBitReaderEnd(const ZuvoBitReader *r) {
  size_t words = (size_t)((ZuvoBitsTaken(r) + 31) / 32);
  size_t end = r->start + 4 * words;
  return end < r->limit ? end : r->limit;
}

#endif
