// Bundle chunks: count, then the values in the bundle's coding.
#include "decoder/zuvo_bundle.h"

namespace {

// Count of significant bits; 0 for 0, 10 for 591.
uint32_t BitLength(uint32_t v) {
  uint32_t n = 0;
  while (v) n++, v >>= 1;
  return n;
}

// Reads the count of a new chunk.  Returns 1 when values follow, 0 when there is nothing to
// read, or a negated status.
int StartChunk(ZuvoBitReader *r, ZuvoBundle *b, uint32_t *n) {
  // Reads nothing while the current chunk still has unconsumed values (next < end) or after the
  // terminating zero count.
  if (b->finished || b->next < b->end) return 0;
  *n = ZuvoReadBits(r, b->countBits);
  // next and end are cleared before the checks, so a rejected count leaves an empty chunk.
  b->next = b->end = 0;
  // A count of 0 ends the bundle; every later call returns at once.
  if (*n == 0) {
    b->finished = 1;
    return 0;
  }
  // The status is returned negated so that the callers' single s <= 0 test covers both "nothing"
  // and errors; they negate it back.
  if (*n > b->limit || *n > b->capacity) return -ZUVO_PLANE_BAD_COUNT;
  b->end = *n;
  return 1;
}

// A decoding error takes precedence; otherwise any bits taken beyond the last word make the chunk
// truncated.
int Done(ZuvoBitReader *r, int status) {
  if (status) return status;
  return ZuvoBitOverrun(r) ? ZUVO_PLANE_TRUNCATED : ZUVO_PLANE_OK;
}

// A chunk of one 4-bit value n times, flagged by a 1 bit.  True when the chunk is one.
bool ConstantChunk(ZuvoBitReader *r, ZuvoBundle *b, uint32_t n) {
  if (!ZuvoReadBit(r)) return false;
  const uint8_t v = (uint8_t)ZuvoReadBits(r, 4);
  for (uint32_t i = 0; i < n; i++) b->bytes[i] = v;
  return true;
}

// The sign bit follows only a nonzero magnitude: m = 3 followed by a 1 gives -3, and m = 0 reads
// no sign.
int Signed(ZuvoBitReader *r, unsigned m) { return m && ZuvoReadBit(r) ? -(int)m : (int)m; }

// m and its sign, the bit behind m's `length` bits in the look-ahead `bits`, which follows only
// when m is not 0: both taken without a branch.
inline int TakeSigned(ZuvoBitReader *r, uint32_t bits, uint32_t length, uint32_t m) {
  // When negative is 1, (m ^ 0xFFFFFFFF) + 1 is -m in two's complement: m = 5 gives -5. It skips
  // length bits plus one sign bit only when m is nonzero.
  const uint32_t sign = m != 0, negative = (bits >> length) & sign;
  ZuvoSkipPeeked(r, length + sign);
  return (int)((m ^ (0u - negative)) + negative);
}

// An n-bit magnitude (n <= 15) with its sign.
inline int SignedBits(ZuvoBitReader *r, uint32_t n) {
  // The n + 1 bits peeked here are at most 16, within the peek limit of 32.
  const uint32_t bits = ZuvoPeekBits(r, n + 1);
  return TakeSigned(r, bits, n, bits & ((1u << n) - 1u));
}

// Runs a chunk reader on a copy of the reader, which stays in registers: the bundle's byte
// writes could otherwise alias the reader's fields.
template <class Read>
int InRegisters(ZuvoBitReader *r, Read read) {
  // The copy is written back after read returns, so the caller's reader advances past the chunk
  // either way.
  ZuvoBitReader bits = *r;
  int s = read(&bits);
  *r = bits;
  return s;
}

}  // namespace

extern "C" void ZuvoBundleRowValues(uint32_t width, uint32_t rv[ZUVO_BUNDLE_COUNT]) {
  // For example, width 640 gives 80 blocks: 40 scaled, 5120 colours, 640 masks and 3840 runs.
  uint32_t blocks = width / 8;
  rv[ZUVO_BUNDLE_TYPES] = blocks;
  rv[ZUVO_BUNDLE_SCALED] = width / 16;
  rv[ZUVO_BUNDLE_COLOURS] = 64 * blocks;
  rv[ZUVO_BUNDLE_MASKS] = 8 * blocks;
  rv[ZUVO_BUNDLE_MOTION_X] = blocks;
  rv[ZUVO_BUNDLE_MOTION_Y] = blocks;
  rv[ZUVO_BUNDLE_INTRA_DC] = blocks;
  rv[ZUVO_BUNDLE_RESIDUE_DC] = blocks;
  rv[ZUVO_BUNDLE_RUNS] = 48 * blocks;
}

extern "C" void ZuvoBundleSizes(uint32_t width, uint32_t sizes[ZUVO_BUNDLE_COUNT]) {
  uint32_t rv[ZUVO_BUNDLE_COUNT];
  ZuvoBundleRowValues(width, rv);
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    bool dc = k == ZUVO_BUNDLE_INTRA_DC || k == ZUVO_BUNDLE_RESIDUE_DC;
    // DC bundles hold 16-bit values, the others bytes. For example, width 640 gives 80 + 512 = 592
    // bytes for types and 2 x 80 + 1024 = 1184 for intra DC, each rounded up to a multiple of 4.
    uint32_t bytes = dc ? 2 * rv[k] + 1024 : rv[k] + 512;
    sizes[k] = (bytes + 3) & ~3u;
  }
}

extern "C" void ZuvoBundleInit(ZuvoBundle *b, int kind, uint32_t width, void *buffer, uint32_t bufferBytes) {
  uint32_t rv[ZUVO_BUNDLE_COUNT];
  ZuvoBundleRowValues(width, rv);
  // The count field is wide enough for the limit, capped at 15 bits: width 640 gives a types limit
  // of 591 and a 10-bit count.
  uint32_t bits = BitLength(rv[kind] + 511);
  bool dc = kind == ZUVO_BUNDLE_INTRA_DC || kind == ZUVO_BUNDLE_RESIDUE_DC;
  b->next = b->end = 0;
  b->countBits = bits > 15 ? 15 : bits;
  b->limit = rv[kind] + 511;
  // Capacity is counted in values, so a DC buffer of 2 bytes per value holds half its byte size.
  b->capacity = dc ? bufferBytes / 2 : bufferBytes;
  b->finished = 0;
  b->bytes = dc ? nullptr : (uint8_t *)buffer;
  b->words = dc ? (int16_t *)buffer : nullptr;
}

extern "C" int ZuvoReadTypeBundle(ZuvoBitReader *r, ZuvoBundle *b) {
  return InRegisters(r, [&](ZuvoBitReader *r) {
    uint32_t n;
    int s = StartChunk(r, b, &n);
    if (s <= 0) return Done(r, -s);
    if (ConstantChunk(r, b, n)) return Done(r, 0);
    // Values 12..15 repeat the previous value 4, 8, 12 or 32 times. prev starts at 0 in each
    // chunk, so a leading repeat writes zeros.
    static const uint8_t repeat[4] = {4, 8, 12, 32};
    const ZuvoCodeSlot slot = b->slot;  // a copy: the byte stores could alias the bundle's
    uint8_t *bytes = b->bytes, prev = 0;
    // Stops on overrun, leaving the rest of the chunk unwritten; Done then reports truncation.
    for (uint32_t i = 0; i < n && !ZuvoBitOverrun(r);) {
      unsigned v = ZuvoDecodeValue(r, &slot);
      if (v < 12) {
        bytes[i++] = prev = (uint8_t)v;
        continue;
      }
      uint32_t copies = repeat[v - 12];
      // A repeat that would pass the chunk's end is rejected before any of its copies is written.
      if (copies > n - i) return Done(r, ZUVO_PLANE_BAD_REPEAT);
      for (uint32_t k = 0; k < copies; k++) bytes[i++] = prev;
    }
    return Done(r, 0);
  });
}

namespace {
uint8_t Colour(ZuvoBitReader *r, const ZuvoBundle *b, ZuvoColourContext *ctx) {
  // The high nibble's code slot is picked by the previous high nibble, kept in the context across
  // chunks.
  unsigned h = ZuvoDecodeValue(r, &ctx->slot[ctx->prevHigh]);
  unsigned l = ZuvoDecodeValue(r, &b->slot);
  ctx->prevHigh = h;
  unsigned v = 16 * h + l;
  if (ctx->versionI) return (uint8_t)v;
  // Other versions fold the value: 5 becomes 133, 200 becomes 56, and both 0 and 128 become 128.
  return (uint8_t)(v < 128 ? 128 + v : 256 - v);
}
}  // namespace

extern "C" int ZuvoReadColourBundle(ZuvoBitReader *r, ZuvoBundle *b, ZuvoColourContext *ctx) {
  return InRegisters(r, [&](ZuvoBitReader *r) {
    uint32_t n;
    int s = StartChunk(r, b, &n);
    if (s <= 0) return Done(r, -s);
    // A flagged chunk decodes one colour for all n entries; that decode still updates prevHigh.
    if (ZuvoReadBit(r)) {
      uint8_t c = Colour(r, b, ctx);
      for (uint32_t i = 0; i < n; i++) b->bytes[i] = c;
    } else {
      for (uint32_t i = 0; i < n && !ZuvoBitOverrun(r); i++) b->bytes[i] = Colour(r, b, ctx);
    }
    return Done(r, 0);
  });
}

extern "C" int ZuvoReadMaskBundle(ZuvoBitReader *r, ZuvoBundle *b) {
  return InRegisters(r, [&](ZuvoBitReader *r) {
    uint32_t n;
    int s = StartChunk(r, b, &n);
    if (s <= 0) return Done(r, -s);
    for (uint32_t i = 0; i < n && !ZuvoBitOverrun(r); i++) {
      // Low nibble first, then high, both from the bundle's slot.
      unsigned low = ZuvoDecodeValue(r, &b->slot);
      unsigned high = ZuvoDecodeValue(r, &b->slot);
      b->bytes[i] = (uint8_t)(low + 16 * high);
    }
    return Done(r, 0);
  });
}

extern "C" int ZuvoReadMotionBundle(ZuvoBitReader *r, ZuvoBundle *b, ZuvoSignedCodes *codes) {
  return InRegisters(r, [&](ZuvoBitReader *r) {
    uint32_t n;
    int s = StartChunk(r, b, &n);
    if (s <= 0) return Done(r, -s);
    if (ZuvoReadBit(r)) {
      // A constant chunk is a 4-bit magnitude with its sign, stored as a signed byte.
      int v = Signed(r, ZuvoReadBits(r, 4));
      for (uint32_t i = 0; i < n; i++) b->bytes[i] = (uint8_t)(int8_t)v;
    } else {
      // The lookup table is built from the bundle's slot on the first coded chunk and reused after
      // that.
      if (!codes->ready) ZuvoSignedCodesInit(codes, &b->slot);
      const uint16_t *entry = codes->entry;
      uint8_t *bytes = b->bytes;
      for (uint32_t i = 0; i < n && !ZuvoBitOverrun(r); i++) {
        // The entry for the next 8 bits holds the bits to take in its high byte and the value in
        // its low byte.
        const uint16_t e = entry[ZuvoPeekBits(r, 8)];
        ZuvoSkipPeeked(r, e >> 8);
        bytes[i] = (uint8_t)e;
      }
    }
    return Done(r, 0);
  });
}

extern "C" int ZuvoReadDcBundle(ZuvoBitReader *r, ZuvoBundle *b, int isSigned) {
  return InRegisters(r, [&](ZuvoBitReader *r) {
    uint32_t n;
    int s = StartChunk(r, b, &n);
    if (s <= 0) return Done(r, -s);
    // The first value is a 10-bit magnitude with a sign, or an unsigned 11-bit field.
    uint16_t v = isSigned ? (uint16_t)Signed(r, ZuvoReadBits(r, 10)) : (uint16_t)ZuvoReadBits(r, 11);
    b->words[0] = (int16_t)v;
    // The rest come in groups of up to 8, each led by a 4-bit delta width; a width of 0 makes zero
    // deltas that take no bits. For example, n = 10 gives groups 1..8 and 9..9.
    for (uint32_t g = 1; g < n && !ZuvoBitOverrun(r); g += 8) {
      uint32_t end = n - g < 8 ? n : g + 8;
      unsigned bits = ZuvoReadBits(r, 4);
      for (uint32_t i = g; i < end; i++) {
        // Sums wrap modulo 65536 before being stored as signed.
        v = (uint16_t)(v + (uint16_t)SignedBits(r, bits));
        b->words[i] = (int16_t)v;
      }
    }
    return Done(r, 0);
  });
}

extern "C" int ZuvoReadRunBundle(ZuvoBitReader *r, ZuvoBundle *b) {
  return InRegisters(r, [&](ZuvoBitReader *r) {
    uint32_t n;
    int s = StartChunk(r, b, &n);
    if (s <= 0) return Done(r, -s);
    if (ConstantChunk(r, b, n)) return Done(r, 0);
    const ZuvoCodeSlot slot = b->slot;  // as above
    uint8_t *bytes = b->bytes;
    // Each value is one code from the bundle's slot, kept as a byte.
    for (uint32_t i = 0; i < n && !ZuvoBitOverrun(r); i++) bytes[i] = (uint8_t)ZuvoDecodeValue(r, &slot);
    return Done(r, 0);
  });
}
