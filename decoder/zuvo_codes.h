/* The sixteen fixed prefix codes of the plane bit stream and the per-plane code-table choices
 * (a table and a symbol map).  Each code gives an index 0..15; the symbol map turns it into the
 * value. */
#ifndef ZUVO_DECODER_CODES_H
#define ZUVO_DECODER_CODES_H

#include <stdint.h>

#include "decoder/zuvo_bitreader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code length in bits and value (bit 0 = first bit on the stream), by table and code index. */
typedef struct ZuvoCode {
  uint8_t length;
  uint8_t value;
} ZuvoCode;
extern const ZuvoCode (*const ZuvoCodes)[16];
/* Length of each table's longest code. */
extern const uint8_t ZuvoCodeLongest[16];
/* By table and the next 7 stream bits: code index | length << 4. */
extern const uint8_t (*const ZuvoCodeLookup)[128];

/* One code-table choice. */
typedef struct ZuvoCodeSlot {
  uint8_t table;
  uint8_t longest;
  uint8_t map[16];
} ZuvoCodeSlot;

/* Reads one code-table choice into the slot.  Returns 0, or -1 when a list-form map repeats a
 * value (the map is still a permutation then). */
int ZuvoReadCodeTable(ZuvoBitReader *r, ZuvoCodeSlot *slot);

/* Decodes one value with the slot. */
static inline unsigned ZuvoDecodeValue(ZuvoBitReader *r, const ZuvoCodeSlot *slot) {
  uint8_t e = ZuvoCodeLookup[slot->table][ZuvoPeekBits(r, slot->longest)];
  ZuvoSkipPeeked(r, e >> 4);
  return slot->map[e & 15];
}

/* A slot's code where every value but 0 is followed by its sign bit (1 = negative), by the next
 * 8 stream bits: the signed value in the low byte, the bits it takes in the high byte.  Built
 * when first needed (ready = 0 until then). */
typedef struct ZuvoSignedCodes {
  uint32_t ready;
  uint16_t entry[256];
} ZuvoSignedCodes;

void ZuvoSignedCodesInit(ZuvoSignedCodes *codes, const ZuvoCodeSlot *slot);

#ifdef __cplusplus
}
#endif

#endif
