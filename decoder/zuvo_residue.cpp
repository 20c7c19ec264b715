// Coefficient and residue list readers: the coefficient list by its own walks, the residue list
// by the work-list walk that the compressor's writers share.
#include "decoder/zuvo_residue.h"

#include <array>
#include <cstring>

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_residue_dsp.h"
#include "decoder/zuvo_worklist.h"

namespace {

// The coefficient list's walks, one per bit plane, from the top plane down.  Each coefficient
// is coded once, in the plane of its top bit: "1" as the bit of an entry that holds it (or "0"
// as a group member's bit), then the bits below its top bit and its sign.
//
// The work list always has four runs, which a walk visits in order: the single entries put at
// the front by earlier walks, the region of the three trees (trees, the sixteens and the groups
// they become), the single indices 1, 2 and 3 while they stay, and the groups put at the back.
// Each run is read by its own loop, so no entry's kind is looked at except in the trees'
// region.  Singles are kept as their coefficients' positions.
struct CoefficientList {
  // Singles s[head .. end): members put at the front go below head, so end never passes 64 and
  // head never goes below 4 (at most 60 members).  Three spare bytes behind end.
  uint8_t single[64 + 3];
  uint32_t head, end;
  ZuvoWorkEntry tree[3];  // the trees' region
  uint32_t trees;
  uint8_t low[3 + 4];  // positions of the single indices 1, 2, 3 that stay; four spare bytes
  uint32_t lows;
  uint8_t group[9];  // the groups put at the back (coding indices): at most three per tree
  uint32_t groups;
};

void StartList(CoefficientList *l) {
  l->head = l->end = 64;
  l->tree[0] = ZuvoWorkEntry{4, ZUVO_WORK_TREE};
  l->tree[1] = ZuvoWorkEntry{24, ZUVO_WORK_TREE};
  l->tree[2] = ZuvoWorkEntry{44, ZUVO_WORK_TREE};
  l->trees = 3;
  for (uint32_t k = 0; k < 3; k++) l->low[k] = ZuvoCoefficientOrder[1 + k];
  l->lows = 3;
  l->groups = 0;
}

inline void TakeBits(ZuvoBitReader *r, uint32_t n) {
  r->cache >>= n;
  r->count -= n;
}

// The value of a coefficient whose top bit is in plane b, from the bits behind its
// significance bit: the b bits below its top bit, then the sign.
inline int32_t ListValue(uint64_t bits, uint32_t b) {
  const uint32_t top = 1u << b;
  const uint32_t magnitude = ((uint32_t)bits & (top - 1u)) | top;
  const uint32_t negative = (uint32_t)(bits >> b) & 1u;
  return (int32_t)((magnitude ^ (0u - negative)) + negative);
}

// Singles in plane b >= 2: each takes its value now, or stays (written at keep[*kept], which
// moves on; keep may be the run itself).
inline void ListSingles(ZuvoBitReader *r, const uint8_t *pos, uint32_t n, uint32_t b, int16_t *coef, uint8_t *keep,
                        uint32_t *kept) {
  for (uint32_t i = 0; i < n; i++) {
    if (r->count < 16) ZuvoBitRefill(r);  // a single takes at most b + 2 <= 16 bits
    const uint8_t p = pos[i];
    const uint64_t bits = r->cache;
    if (bits & 1u) {
      coef[p] = (int16_t)ListValue(bits >> 1, b);
      TakeBits(r, b + 2);
    } else {
      TakeBits(r, 1);
      keep[(*kept)++] = p;
    }
  }
}

// The four members of the group at g in plane b >= 2 (the cache holds at least 55 bits): a
// member with bit 0 takes its value now, one with bit 1 goes to the front as a single, at
// single[--*head].
inline void ListMembers(ZuvoBitReader *r, uint32_t g, uint32_t b, int16_t *coef, uint8_t *single, uint32_t *head) {
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 4; k++) {
    if (k == 2) ZuvoBitRefill(r);  // two members take at most 32 bits
    const uint8_t p = ZuvoCoefficientOrder[g + k];
    const uint64_t bits = r->cache;
    if (bits & 1u) {
      TakeBits(r, 1);
      single[--*head] = p;
    } else {
      coef[p] = (int16_t)ListValue(bits >> 1, b);
      TakeBits(r, b + 2);
    }
  }
}

// A group's four members are a 2 x 2 square of raster positions: p, p + 1, p + 8 and p + 9
// for p = ZuvoCoefficientOrder[g], so each pair of members is stored as one 4-byte word.
inline void StorePair(int16_t *coef, uint32_t p, const int16_t value[2]) { memcpy(coef + p, value, 4); }

// Two members or two singles in plane 1, read with one table look-up: each is 1 bit when it
// waits (a member's "1", a single's "0") or 3 bits when it takes its value (the bit below its
// top bit, then the sign), so the next 6 bits hold both.
struct PlaneOnePair {
  int16_t value[2];  // 0 for one that waits
  uint8_t bits[2];   // taken by the first one, by both
  uint8_t wait[2];   // 1 for one that waits
};

constexpr std::array<PlaneOnePair, 64> MakePlaneOnePairs(uint32_t waitBit) {
  std::array<PlaneOnePair, 64> t{};
  for (uint32_t code = 0; code < 64; code++) {
    uint32_t at = 0;
    for (uint32_t k = 0; k < 2; k++) {
      if (((code >> at) & 1u) == waitBit) {
        t[code].wait[k] = 1;
        at += 1;
      } else {
        const int16_t magnitude = (int16_t)(2 + ((code >> (at + 1)) & 1u));
        t[code].value[k] = (code >> (at + 2)) & 1u ? (int16_t)-magnitude : magnitude;
        at += 3;
      }
      t[code].bits[k] = (uint8_t)at;
    }
  }
  return t;
}
constexpr std::array<PlaneOnePair, 64> kPlaneOneMembers = MakePlaneOnePairs(1);
constexpr std::array<PlaneOnePair, 64> kPlaneOneSingles = MakePlaneOnePairs(0);

// The members of the group at g in plane 1 (the cache holds at least 12 bits): those that wait
// go to the front as singles, at single[--*head].
inline void PlaneOneGroup(ZuvoBitReader *r, uint32_t g, int16_t *coef, uint8_t *single, uint32_t *head) {
  const uint32_t p = ZuvoCoefficientOrder[g];
  uint32_t h = *head;
#pragma GCC unroll 2
  for (uint32_t k = 0; k < 2; k++) {
    const PlaneOnePair &m = kPlaneOneMembers[r->cache & 63u];
    const uint32_t at = p + 8 * k;
    StorePair(coef, at, m.value);
    single[h - 1] = (uint8_t)at;
    h -= m.wait[0];
    single[h - 1] = (uint8_t)(at + 1);
    h -= m.wait[1];
    TakeBits(r, m.bits[1]);
  }
  *head = h;
}

// Singles at pos[0 .. n) in plane 1, two at a time: each takes its value now or stays (written
// at keep[*kept], which moves on; keep may be the run itself).
inline void PlaneOneSingles(ZuvoBitReader *r, const uint8_t *pos, uint32_t n, int16_t *coef, uint8_t *keep,
                            uint32_t *kept) {
  uint32_t i = 0, k = *kept;
  for (; i + 2 <= n; i += 2) {
    if (r->count < 6) ZuvoBitRefill(r);
    const PlaneOnePair &m = kPlaneOneSingles[r->cache & 63u];
    const uint8_t p0 = pos[i], p1 = pos[i + 1];
    coef[p0] = m.value[0];
    coef[p1] = m.value[1];
    keep[k] = p0;
    k += m.wait[0];
    keep[k] = p1;
    k += m.wait[1];
    TakeBits(r, m.bits[1]);
  }
  if (i < n) {
    if (r->count < 3) ZuvoBitRefill(r);
    const PlaneOnePair &m = kPlaneOneSingles[r->cache & 63u];
    const uint8_t p0 = pos[i];
    coef[p0] = m.value[0];
    keep[k] = p0;
    k += m.wait[0];
    TakeBits(r, m.bits[0]);
  }
  *kept = k;
}

// The bit of a tree, sixteen or group entry.
inline uint32_t TakeEntryBit(ZuvoBitReader *r) {
  const uint32_t bit = (uint32_t)r->cache & 1u;
  TakeBits(r, 1);
  return bit;
}

// The trees' region in plane b: an entry that stays keeps its place; a tree's first group is
// coded and the rest becomes the sixteen behind it, a sixteen becomes its first group and puts
// the other three at the back, each looked at again at once.  Member(g) codes the group at g.
// The counts are kept in registers (the list's byte stores could alias them).
template <class Member>
inline void TreeRegion(ZuvoBitReader *r, CoefficientList *l, Member member) {
  const uint32_t trees = l->trees;
  uint32_t kept = 0, groups = l->groups;
  for (uint32_t i = 0; i < trees; i++) {
    ZuvoWorkEntry e = l->tree[i];
    for (;;) {
      if (r->count < 24) ZuvoBitRefill(r);
      if (!TakeEntryBit(r)) {
        l->tree[kept++] = e;
        break;
      }
      const uint32_t c = e.index;
      if (e.mode == ZUVO_WORK_GROUP) {
        ZuvoBitRefill(r);
        member(c);
        break;
      }
      if (e.mode == ZUVO_WORK_TREE) {
        ZuvoBitRefill(r);
        member(c);
        e = ZuvoWorkEntry{(uint8_t)(c + 4), ZUVO_WORK_SIXTEEN};
      } else {
        e.mode = ZUVO_WORK_GROUP;
        for (uint32_t k = 1; k <= 3; k++) l->group[groups++] = (uint8_t)(c + 4 * k);
      }
    }
  }
  l->trees = kept;
  l->groups = groups;
}

// One walk above plane 0: singles(pos, n, keep, kept) reads a run of singles, each taking its
// value or staying (written at keep[*kept], which moves on); group(g, head) reads the members
// of the group at g, of at most kGroupBits - 1 bits, into the values or the front.
template <uint32_t kGroupBits, class Singles, class Group>
void Walk(ZuvoBitReader *r, CoefficientList *l, Singles singles, Group group) {
  uint32_t head = l->head, kept = head;
  singles(l->single + head, l->end - head, l->single, &kept);
  l->end = kept;
  TreeRegion(r, l, [&](uint32_t g) { group(g, &head); });
  kept = 0;
  singles(l->low, l->lows, l->low, &kept);
  l->lows = kept;
  kept = 0;
  const uint32_t groups = l->groups;
  for (uint32_t i = 0; i < groups; i++) {
    if (r->count < kGroupBits) ZuvoBitRefill(r);
    const uint32_t g = l->group[i];
    if (TakeEntryBit(r)) group(g, &head);
    else l->group[kept++] = (uint8_t)g;
  }
  l->groups = kept;
  l->head = head;
}

// The walk in bit plane b >= 2.  Most bits there are 0 (values are small), which branches
// predict.
void ListWalk(ZuvoBitReader *r, uint32_t b, int16_t *coef, CoefficientList *l) {
  Walk<56>(
      r, l,
      [&](const uint8_t *pos, uint32_t n, uint8_t *keep, uint32_t *kept) {
        ListSingles(r, pos, n, b, coef, keep, kept);
      },
      [&](uint32_t g, uint32_t *head) { ListMembers(r, g, b, coef, l->single, head); });
}

// The walk in bit plane 1, where the bits are not predictable: members and singles two at a
// time from a table, without a branch on their bits.
void PlaneOneWalk(ZuvoBitReader *r, int16_t *coef, CoefficientList *l) {
  Walk<13>(
      r, l,
      [&](const uint8_t *pos, uint32_t n, uint8_t *keep, uint32_t *kept) {
        PlaneOneSingles(r, pos, n, coef, keep, kept);
      },
      [&](uint32_t g, uint32_t *head) { PlaneOneGroup(r, g, coef, l->single, head); });
}

// The last walk (bit plane 0) reads four members or four singles with one table look-up: each
// is 1 bit for 0 or 2 bits for +-1 (a member's "1" is 0, a single's "0" is), so the next 8 bits
// hold all four.
struct PlaneZeroFour {
  int16_t value[4];  // 0, 1 or -1
  uint8_t bits[8];   // taken by the first 0, 1, 2, 3 and 4 of them (three spare)
};

constexpr std::array<PlaneZeroFour, 256> MakePlaneZeroFour(uint32_t zeroBit) {
  std::array<PlaneZeroFour, 256> t{};
  for (uint32_t code = 0; code < 256; code++) {
    uint32_t at = 0;
    for (uint32_t k = 0; k < 4; k++) {
      if (((code >> at) & 1u) == zeroBit) {
        t[code].value[k] = 0;
        at += 1;
      } else {
        t[code].value[k] = (int16_t)((code >> (at + 1)) & 1u ? -1 : 1);
        at += 2;
      }
      t[code].bits[k + 1] = (uint8_t)at;
    }
  }
  return t;
}
constexpr std::array<PlaneZeroFour, 256> kPlaneZeroMembers = MakePlaneZeroFour(1);
constexpr std::array<PlaneZeroFour, 256> kPlaneZeroSingles = MakePlaneZeroFour(0);

// A group entry in plane 0 without a branch on its bits (the cache holds at least 9 bits):
// when reached (1 or 0), its bit and, when that is 1, its members.  A group that is not taken
// writes 0 into its members, which are 0 until it is.  Returns whether it was taken.
inline uint32_t PlaneZeroGroupEntry(ZuvoBitReader *r, uint32_t g, int16_t *coef, uint32_t reached = 1) {
  const uint32_t bit = (uint32_t)r->cache & reached, taken = 0u - bit;
  const PlaneZeroFour &m = kPlaneZeroMembers[(r->cache >> 1) & 255u];
  uint32_t pair[2];
  memcpy(pair, m.value, 8);
  pair[0] &= taken;
  pair[1] &= taken;
  const uint32_t p = ZuvoCoefficientOrder[g];
  memcpy(coef + p, &pair[0], 4);
  memcpy(coef + p + 8, &pair[1], 4);
  TakeBits(r, reached + (m.bits[4] & taken));
  return bit;
}

// The trees' region in plane 0, an entry at a time without a branch on its bits: a tree is the
// entry of its first group, then the rest as a sixteen when that was taken; a sixteen is its
// bit, the three groups it puts at the back when that is 1, then its first group when reached.
// Nothing stays: this is the last walk.
inline void PlaneZeroTrees(ZuvoBitReader *r, CoefficientList *l, int16_t *coef) {
  uint32_t groups = l->groups;
  for (uint32_t i = 0; i < l->trees; i++) {
    const ZuvoWorkEntry e = l->tree[i];
    uint32_t c = e.index, reached = 1;
    if (r->count < 20) ZuvoBitRefill(r);  // an entry takes at most 19 bits
    if (e.mode == ZUVO_WORK_TREE) {
      reached = PlaneZeroGroupEntry(r, c, coef);
      c += 4;
    }
    if (e.mode != ZUVO_WORK_GROUP) {
      const uint32_t bit = (uint32_t)r->cache & reached;
      TakeBits(r, reached);
#pragma GCC unroll 3
      for (uint32_t k = 0; k < 3; k++) l->group[groups + k] = (uint8_t)(c + 4 + 4 * k);
      groups += 3 * bit;
      reached = bit;
    }
    PlaneZeroGroupEntry(r, c, coef, reached);
  }
  l->groups = groups;
}

// The first min(n, 4) singles at pos in plane 0 (the cache holds at least 8 bits).  Four
// positions are read: those behind the n must be 0, the DC place, which the caller puts back.
inline void PlaneZeroStep(ZuvoBitReader *r, const uint8_t *pos, uint32_t n, int16_t *coef) {
  const PlaneZeroFour &m = kPlaneZeroSingles[r->cache & 255u];
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 4; k++) coef[pos[k]] = m.value[k];
  TakeBits(r, m.bits[n < 4 ? n : 4]);
}
// Singles at pos[0 .. n) in plane 0, four at a time; three 0 bytes behind them.
inline void PlaneZeroSingles(ZuvoBitReader *r, const uint8_t *pos, uint32_t n, int16_t *coef) {
  for (uint32_t i = 0; i < n; i += 4) {
    if (r->count < 8) ZuvoBitRefill(r);
    PlaneZeroStep(r, pos + i, n - i, coef);
  }
}

// The walk in bit plane 0.  It is the last one, so the entries that stay and the members that
// would go to the front are dropped: only the values are read.
void LastWalk(ZuvoBitReader *r, int16_t *coef, CoefficientList *l) {
#pragma GCC unroll 3
  for (uint32_t k = 0; k < 3; k++) l->single[l->end + k] = 0;
  PlaneZeroSingles(r, l->single + l->head, l->end - l->head, coef);
  PlaneZeroTrees(r, l, coef);
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 4; k++) l->low[l->lows + k] = 0;
  ZuvoBitRefill(r);
  PlaneZeroStep(r, l->low, l->lows, coef);
  for (uint32_t i = 0; i < l->groups; i++) {
    if (r->count < 9) ZuvoBitRefill(r);
    PlaneZeroGroupEntry(r, l->group[i], coef);
  }
}

// Reads the residue list: 8-bit values, steps and refinements wrapping modulo 256.
struct ResidueReader {
  ZuvoBitReader *r;
  int8_t *value;
  uint8_t step;
  uint32_t updates, stop;
  uint8_t significant[64];
  uint32_t count;

  int EntryBit(unsigned, unsigned) { return (int)ZuvoReadBit(r); }
  int MemberBit(unsigned) { return (int)ZuvoReadBit(r); }
  bool Value(unsigned index) {
    if (count < 64) significant[count++] = (uint8_t)index;
    uint8_t v = ZuvoReadBit(r) ? (uint8_t)(0u - step) : step;
    value[index] = (int8_t)v;
    return ++updates < stop;
  }
  bool Refine() {
    uint32_t n = count;  // only the values significant when the pass starts
    for (uint32_t i = 0; i < n; i++) {
      if (!ZuvoReadBit(r)) continue;
      int8_t &v = value[significant[i]];
      v = (int8_t)(v >= 0 ? (uint8_t)(v + step) : (uint8_t)(v - step));
      if (++updates >= stop) return false;
    }
    return true;
  }
};

void AddBlock(uint8_t *out, uint32_t pitch, const uint8_t *pred, uint32_t predPitch, const uint8_t add[64]) {
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) out[i * pitch + j] = (uint8_t)(pred[i * predPitch + j] + add[8 * i + j]);
}

// Sets the 63 AC coefficients to 0 with eight 16-byte stores (the last overlapping the one
// before it); gcc makes a memset of that size a string instruction, which costs more.
inline void ClearAc(int16_t coef[64]) {
  typedef int16_t Row __attribute__((vector_size(16), aligned(2), may_alias));
#pragma GCC unroll 7
  for (int i = 1; i < 57; i += 8) *(Row *)(coef + i) = Row{};
  *(Row *)(coef + 56) = Row{};
}

}  // namespace

extern "C" int ZuvoReadDctCoefficients(ZuvoBitReader *r, int16_t coef[64]) {
  ClearAc(coef);
  // The walks run on a copy of the reader, which stays in registers: the list's byte writes
  // could otherwise alias the reader's fields.
  ZuvoBitReader bits = *r;
  const uint32_t planes = ZuvoReadBits(&bits, 4);
  const int16_t dc = coef[0];
  CoefficientList list;
  StartList(&list);
  bool damaged = false;  // the walks stop at the first one that ran past the end
  for (uint32_t b = planes; b-- > 1 && !damaged;) {
    if (b > 1) ListWalk(&bits, b, coef, &list);
    else PlaneOneWalk(&bits, coef, &list);
    damaged = ZuvoBitOverrun(&bits);
  }
  if (planes && !damaged) LastWalk(&bits, coef, &list);
  coef[0] = dc;
  *r = bits;
  return ZuvoBitOverrun(r) ? -1 : 0;
}

extern "C" int ZuvoReadCoefficients(ZuvoBitReader *r, int8_t residue[64], uint32_t limit) {
  ZuvoBitReader bits = *r;  // in registers, as above
  unsigned c = ZuvoReadBits(&bits, 3);
  ZuvoWorkList list;
  ZuvoWorkListStartResidue(&list);
  ResidueReader reader{&bits, residue, (uint8_t)(1u << c), 0, limit + 1, {}, 0};
  for (unsigned pass = 0; pass <= c && !ZuvoBitOverrun(&bits); pass++) {
    if (!reader.Refine()) break;
    if (!ZuvoWalkWorkList(&list, reader)) break;
    reader.step = (uint8_t)((int8_t)reader.step >> 1);
  }
  *r = bits;
  return ZuvoBitOverrun(r) ? -1 : 0;
}

extern "C" int ZuvoReadResidueBlock(ZuvoBitReader *r, uint32_t limit, uint8_t add[64]) {
  int8_t residue[64] = {};
  int status = ZuvoReadCoefficients(r, residue, limit);
  for (int c = 0; c < 64; c++) add[ZuvoCoefficientOrder[c]] = (uint8_t)residue[c];
  return status;
}

extern "C" int ZuvoAddResidueFrom(uint8_t *out, uint32_t pitch, const uint8_t *pred, uint32_t predPitch,
                                  ZuvoBitReader *r, uint32_t limit) {
  uint8_t add[64];
  int status = ZuvoReadResidueBlock(r, limit, add);
  AddBlock(out, pitch, pred, predPitch, add);
  return status;
}

extern "C" int ZuvoAddResidue(uint8_t *out, uint32_t pitch, const uint8_t pred[64], ZuvoBitReader *r,
                              uint32_t limit) {
  return ZuvoAddResidueFrom(out, pitch, pred, 8, r, limit);
}

extern "C" void ZuvoResidueDspInit(ZuvoResidueDsp *dsp, uint32_t cpu_flags) {
  dsp->add = AddBlock;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoResidueDspInitSse2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ZuvoResidueDsp *ZuvoResidueDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoResidueDsp> tables(ZuvoResidueDspInit);
  return tables.get(cpu_flags);
}
