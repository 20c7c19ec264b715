/* The work list that orders the coefficient list and the residue list of a block.
 *
 * An entry is a coding index and a mode: 0 the tree of twenty indices c .. c + 19, 1 the
 * sixteen indices c .. c + 15, 2 the group c .. c + 3, 3 the single index c.  A walk visits the
 * entries from the front (as it stood when the walk began) to the back, including entries
 * appended during the walk; entries put at the front during a walk are met in the next one, the
 * last put first.
 *
 * The walk is shared by the residue reader and by the compressor's list writers: a Coder decides
 * every bit.  A reader's coder reads the bits, a writer's coder computes and writes them.  The
 * coefficient list reader walks the same list in its own way, without a branch on most bits.
 *   int  EntryBit(unsigned first, unsigned count): the bit of a non-empty entry covering the
 *        indices first .. first + count - 1 (1 = something there becomes significant now);
 *   int  MemberBit(unsigned index): the bit of a group member (1 = not yet, it goes on the list);
 *   bool Value(unsigned index): the member's or the single entry's value is coded now.
 * A negative bit or a false value stops the walk at once (the residue reader's limit). */
#ifndef ZUVO_DECODER_WORKLIST_H
#define ZUVO_DECODER_WORKLIST_H

#include <stdint.h>

enum {
  ZUVO_WORK_TREE = 0,
  ZUVO_WORK_SIXTEEN = 1,
  ZUVO_WORK_GROUP = 2,
  ZUVO_WORK_SINGLE = 3,
  ZUVO_WORK_EMPTY = 4,
  /* At most 60 entries are ever put at the front and 15 at the back of one list. */
  ZUVO_WORK_FRONT_ROOM = 64,
  ZUVO_WORK_CAPACITY = 96
};

typedef struct ZuvoWorkEntry {
  uint8_t index;
  uint8_t mode;
} ZuvoWorkEntry;

typedef struct ZuvoWorkList {
  ZuvoWorkEntry entry[ZUVO_WORK_CAPACITY];
  uint32_t head; /* first entry */
  uint32_t tail; /* one behind the last entry */
} ZuvoWorkList;

static inline void ZuvoWorkListInit(ZuvoWorkList *list, const ZuvoWorkEntry *start, uint32_t n) {
  list->head = ZUVO_WORK_FRONT_ROOM;
  list->tail = ZUVO_WORK_FRONT_ROOM;
  for (uint32_t i = 0; i < n; i++) list->entry[list->tail++] = start[i];
}

/* The coefficient list starts with three trees and the three single indices 1, 2 and 3 (index 0
 * is the DC value, coded elsewhere); the residue list with three trees and the group 0 .. 3. */
static inline void ZuvoWorkListStartCoefficients(ZuvoWorkList *list) {
  static const ZuvoWorkEntry start[6] = {{4, 0}, {24, 0}, {44, 0}, {1, 3}, {2, 3}, {3, 3}};
  ZuvoWorkListInit(list, start, 6);
}
static inline void ZuvoWorkListStartResidue(ZuvoWorkList *list) {
  static const ZuvoWorkEntry start[4] = {{4, 0}, {24, 0}, {44, 0}, {0, 2}};
  ZuvoWorkListInit(list, start, 4);
}

/* The coding indices an entry stands for. */
static inline void ZuvoWorkRange(ZuvoWorkEntry e, unsigned *first, unsigned *count) {
  static const uint8_t span[5] = {20, 16, 4, 1, 0};
  *first = e.index;
  *count = span[e.mode < 5 ? e.mode : 4];
}

#ifdef __cplusplus
/* Codes the group c .. c + 3: a member whose bit is 1 goes to the front as a single entry. */
template <class Coder>
static inline bool ZuvoWorkGroup(ZuvoWorkList *list, unsigned c, Coder &coder) {
  for (unsigned i = c; i < c + 4; i++) {
    int bit = coder.MemberBit(i);
    if (bit < 0) return false;
    if (bit) {
      if (list->head == 0) return false; /* cannot happen: at most 60 members are ever put there */
      list->entry[--list->head] = ZuvoWorkEntry{(uint8_t)i, ZUVO_WORK_SINGLE};
    } else if (!coder.Value(i)) {
      return false;
    }
  }
  return true;
}

/* One walk over the list (one bit plane, or one residue pass).  False when the coder stopped. */
template <class Coder>
static inline bool ZuvoWalkWorkList(ZuvoWorkList *list, Coder &coder) {
  uint32_t i = list->head;
  while (i < list->tail) {
    ZuvoWorkEntry &e = list->entry[i];
    if (e.mode >= ZUVO_WORK_EMPTY) {
      i++;
      continue;
    }
    unsigned first, count;
    ZuvoWorkRange(e, &first, &count);
    int bit = coder.EntryBit(first, count);
    if (bit < 0) return false;
    if (!bit) {
      i++;
      continue;
    }
    unsigned c = e.index;
    switch (e.mode) {
      case ZUVO_WORK_TREE:
        /* The entry becomes the sixteen behind the group; it is looked at again after it. */
        e = ZuvoWorkEntry{(uint8_t)(c + 4), ZUVO_WORK_SIXTEEN};
        if (!ZuvoWorkGroup(list, c, coder)) return false;
        break;
      case ZUVO_WORK_SIXTEEN:
        e.mode = ZUVO_WORK_GROUP;
        if (list->tail + 3 > ZUVO_WORK_CAPACITY) return false; /* cannot happen */
        for (unsigned k = 1; k <= 3; k++)
          list->entry[list->tail++] = ZuvoWorkEntry{(uint8_t)(c + 4 * k), ZUVO_WORK_GROUP};
        break;
      case ZUVO_WORK_GROUP:
        e.mode = ZUVO_WORK_EMPTY;
        if (!ZuvoWorkGroup(list, c, coder)) return false;
        i++;
        break;
      default: /* single */
        e.mode = ZUVO_WORK_EMPTY;
        if (!coder.Value(c)) return false;
        i++;
        break;
    }
  }
  return true;
}
#endif

#endif
