/* Huffman trees of the Vantor format: byte trees, and the four video trees (16-bit trees with
 * two byte sub-trees, three escape values and recent values) read from a file's tree block.
 *
 * Byte trees live in 512-word areas: a leaf is 0x80000000 + value, an internal node the byte
 * distance to its second child; the first child is the next word.
 *
 * The video trees live in one block, `VantTrees`: a fixed part of VANT_TREE_MEM_SIZE bytes
 * (sizes, one lookup table per tree, the branch marker, one descriptor per tree) followed by
 * the node arrays, one per tree, of the sizes the header names.  After building, a leaf word
 * holds its value in both halves, an internal node holds the branch marker in its low half
 * and the word distance to its second child / 2 in its high half.  The recent values R0..R2 of
 * a tree are words of the node memory: the escape leaves themselves, or spare words after the
 * last node for escapes that label no leaf, so reaching an escape leaf yields the recent
 * value.  A frame starts with VantTreesStart, then values are decoded with VantDecodeValue.
 *
 * Reading a tree checks everything a damaged block can break: byte trees of more than 511
 * nodes, codes longer than 32 bits, distances that do not fit, nodes that do not fit the
 * declared size, a missing closing bit, a reused byte tree that no earlier record carried, and
 * a set of leaves that leaves no value for the branch marker.  Compiles as C and as C++. */
#ifndef ZUVO_VANTOR_TREES_H
#define ZUVO_VANTOR_TREES_H

#include <stddef.h>
#include <stdint.h>

#include "vantor/vant_bits.h"
#include "vantor/vant_format.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VANT_TREE_MEM_SIZE 53352u
#define VANT_BYTE_TREE_WORDS 512u
#define VANT_BYTE_TREE_MAX_NODES 511u
#define VANT_MAX_CODE_BITS 32u

/* The four video trees, in file order. */
enum { VANT_TREE_MONO_MAP = 0, VANT_TREE_MONO_COLOUR = 1, VANT_TREE_FULL = 2, VANT_TREE_TYPE = 3 };

typedef struct VantTreeDesc {
  uint32_t reset;    /* what the recent-value slots take at every frame start (0) */
  uint32_t slots[3]; /* byte offsets of R0, R1, R2 from the start of VantTrees */
} VantTreeDesc;

typedef struct VantTrees {
  uint32_t sizes[4];
  uint32_t mono_map_lookup[4096];    /* 12 bits */
  uint32_t mono_colour_lookup[4096]; /* 12 bits */
  uint32_t full_lookup[4096];        /* 12 bits */
  uint32_t type_lookup[1024];        /* 10 bits */
  uint16_t marker;                   /* the value that marks internal nodes */
  uint16_t spare_marker;
  VantTreeDesc desc[4];
  uint32_t present;                  /* bit i: tree i was present in the file */
  uint32_t spare[4];
  /* the node arrays follow */
} VantTrees;

/* Lookup entry: (byte offset of a node from the start of VantTrees) x 256 + the bits that lead
 * to it. */

/* Byte offset of tree i's node array (arrays start on whole words). */
uint32_t VantTreeOffset(const uint32_t sizes[4], uint32_t tree);
/* Bytes of the whole tree memory for the four sizes. */
size_t VantTreesBytes(const uint32_t sizes[4]);

/* Reads one byte tree in pre-order with its closing 0 bit into area.  0, or -1 for more than
 * 511 nodes or a closing bit of 1 (the area then holds a partial tree: do not decode from it). */
int VantReadByteTree(VantBitReader *r, uint32_t area[VANT_BYTE_TREE_WORDS]);
/* Walks a byte tree from its root, one bit per internal node. */
uint32_t VantDecodeByte(VantBitReader *r, const uint32_t *area);

/* Reads the tree block (bytes long) into trees, which has VantTreesBytes(sizes) bytes, and
 * prepares it.  VANT_OK or VANT_ERR_TREE.  The words of a node array behind the tree's nodes
 * are left as they were: no code leads there, and the recent-value slots among them are set
 * by VantTreesStart. */
VantError VantBuildTrees(const uint8_t *block, size_t bytes, VantTrees *trees, const uint32_t sizes[4]);

/* What a frame's decoding needs of one tree. */
typedef struct VantTreeState {
  const uint32_t *lookup;
  uint32_t bits;      /* lookup bits: 12, or 10 for the type tree */
  uint32_t *r0, *r1, *r2;
  uint32_t present;
} VantTreeState;

typedef struct VantValueDecoder {
  uint32_t *mem; /* the tree memory as words */
  uint32_t marker;
  VantTreeState tree[4];
} VantValueDecoder;

/* Starts a frame: every recent value of every tree becomes 0. */
void VantTreesStart(VantTrees *trees, VantValueDecoder *d);

/* Decodes one value from a present tree (the caller checks d->tree[i].present). */
static inline uint32_t VantDecodeValue(const VantValueDecoder *d, uint32_t i, VantBitReader *r) {
  const VantTreeState *t = &d->tree[i];
  VantBitsFill(r); /* 32 bits: a whole code, since no code is longer */
  const uint32_t e = t->lookup[VantBitsPeek(r, t->bits)];
  VantBitsDrop(r, e & 255u);
  const uint32_t *node = d->mem + (e >> 10);
  uint32_t w = *node;
  while ((w & 0xFFFFu) == d->marker) {
    const uint32_t bit = (uint32_t)(r->buf & 1u);
    VantBitsDrop(r, 1);
    node += bit ? (w >> 16) * 2u : 1u;
    w = *node;
  }
  if (w != *t->r0) {
    *t->r2 = *t->r1;
    *t->r1 = *t->r0;
    *t->r0 = w;
  }
  return w >> 16;
}

#ifdef __cplusplus
}
#endif

#endif
