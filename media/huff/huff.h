/* The Huffman encoder of Vantor trees: byte trees (the delta trees of DPCM sound) and 16-bit
 * trees with a low and a high byte tree, three escape values and recent-value coding (the video
 * trees), written through the bit writer of an OLMFile, least significant bit first.
 *
 * Calling order: HuffInitStats, HuffAddStat for every symbol to be sent, HuffStartEncode (writes
 * the tree and returns the node memory a reader sets aside for it), then HuffEncode for the same
 * symbols in the same order.  A 16-bit encoder's caller calls HuffInitLasts at the same places in
 * both passes (where the reader clears its recent values: at every frame start).
 *
 * HuffStartEncode checks the whole tree before it writes a bit: a tree with a code longer than
 * 30 bits, a 16-bit tree with fewer than three free values for its escapes, or one whose second
 * child distances do not fit, gives -1 with nothing written and the counts kept.
 *
 * Each encoder keeps its own work memory: two encoders may build at the same time.
 * Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_HUFF_H
#define ZUVO_MEDIA_HUFF_H

#include <stdint.h>

#include "platform/export.h"
#include "util/olmfile.h"

#define HUFF_MAX_CODE_BITS 30u
#define HUFF_UNUSED_ESCAPE 255u /* the length of an escape that has no leaf */
#define HUFF_ESCAPE_HITS 32u    /* recent-value hits an escape needs to get a leaf */

typedef struct Huff {
  uint32_t bytes_coded;   /* +1 per byte symbol, +2 per 16-bit symbol sent */
  uint32_t bits;          /* bits of the codes sent */
  OLMFile *output;
  struct Huff *low;       /* 16-bit encoders: the byte encoders of the leaf values' bytes */
  struct Huff *high;
  uint32_t recent[3];     /* R0 R1 R2 */
  uint32_t escapes[3];    /* counting: hits of R0 R1 R2; after HuffStartEncode: E0 E1 E2 */
  uint32_t *codes;        /* per symbol: the counts while counting, the codes (root branch in
                             bit 0) after HuffStartEncode */
  uint8_t *lengths;       /* per symbol: the code length; HUFF_UNUSED_ESCAPE for an unused escape */
  uint32_t symbols;       /* 256 or 65536 */
  uint32_t counted;       /* set by the first HuffAddStat */
  uint32_t too_deep;      /* set when a code would be longer than 30 bits */
} Huff;

/* byte_symbols nonzero: a byte encoder; 0: a 16-bit encoder.  Null when out of memory. */
ZUVO_EXPORT(OLM) Huff *HuffOpen(uint32_t byte_symbols);
/* Sets the output of the encoder and of its byte encoders. */
ZUVO_EXPORT(OLM) void HuffSetOutput(Huff *huff, OLMFile *output);
/* Null is ignored. */
ZUVO_EXPORT(OLM) void HuffClose(Huff *huff);
/* Clears the counts, the counted flag, the recent values and the escape slots. */
ZUVO_EXPORT(OLM) void HuffInitStats(Huff *huff);
/* Clears the recent values. */
ZUVO_EXPORT(OLM) void HuffInitLasts(Huff *huff);
/* Counts one symbol; values outside the symbol range are ignored. */
ZUVO_EXPORT(OLM) void HuffAddStat(Huff *huff, uint32_t value);
/* Builds the code and writes the tree: 12 for an absent tree (nothing counted: one 0 bit), 20 for
 * a single leaf, else 8 x internal nodes + 16; -1 when the tree cannot be written (nothing
 * written). */
ZUVO_EXPORT(OLM) int32_t HuffStartEncode(Huff *huff);
/* Writes one symbol (a recent value through its escape when that is shorter). */
ZUVO_EXPORT(OLM) void HuffEncode(Huff *huff, uint32_t value);

#endif
