/* Bounded bit reader over a Vantor bit stream: bytes in order, each from bit 0 to bit 7, every
 * value least significant bit first.
 *
 * Up to 64 bits are buffered; a refill takes the next 32.  Bytes past the end of the stream
 * read as zero, so a damaged stream can never make the reader leave its buffer; the bits
 * consumed past the end are what VantBitsOverrun reports.  Compiles as C and as C++. */
#ifndef ZUVO_VANTOR_BITS_H
#define ZUVO_VANTOR_BITS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef struct VantBitReader {
  const uint8_t *data;
  size_t size;    /* bytes in the stream */
  size_t pos;     /* offset of the next byte to load (may pass size: those bytes are zeros) */
  uint64_t buf;   /* buffered bits, the next one at bit 0 */
  uint32_t count; /* bits in buf */
} VantBitReader;

static inline void VantBitsInit(VantBitReader *r, const uint8_t *data, size_t size) {
  r->data = data;
  r->size = size;
  r->pos = 0;
  r->buf = 0;
  r->count = 0;
}

/* Makes sure at least 32 bits are buffered. */
static inline void VantBitsFill(VantBitReader *r) {
  if (r->count >= 32) return;
  uint32_t w = 0;
  if (r->pos + 4 <= r->size) {
    memcpy(&w, r->data + r->pos, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
  } else {
    for (size_t i = 0; r->pos + i < r->size && i < 4; i++) w |= (uint32_t)r->data[r->pos + i] << (8 * i);
  }
  r->buf |= (uint64_t)w << r->count;
  r->count += 32;
  r->pos += 4;
}

/* The next n bits (n <= 32) without taking them; VantBitsFill must have run. */
static inline uint32_t VantBitsPeek(const VantBitReader *r, uint32_t n) {
  return (uint32_t)(r->buf & (((uint64_t)1 << n) - 1));
}

/* Drops n buffered bits (n <= count). */
static inline void VantBitsDrop(VantBitReader *r, uint32_t n) {
  r->buf >>= n;
  r->count -= n;
}

/* Reads an n-bit value, n <= 32. */
static inline uint32_t VantBitsGet(VantBitReader *r, uint32_t n) {
  VantBitsFill(r);
  uint32_t v = VantBitsPeek(r, n);
  VantBitsDrop(r, n);
  return v;
}

static inline uint32_t VantBitsGetBit(VantBitReader *r) {
  VantBitsFill(r);
  uint32_t v = (uint32_t)(r->buf & 1u);
  VantBitsDrop(r, 1);
  return v;
}

/* Bits taken so far. */
static inline uint64_t VantBitsConsumed(const VantBitReader *r) { return (uint64_t)r->pos * 8u - r->count; }

/* Nonzero once bits past the end of the stream have been taken. */
static inline int VantBitsOverrun(const VantBitReader *r) { return VantBitsConsumed(r) > (uint64_t)r->size * 8u; }

#endif
