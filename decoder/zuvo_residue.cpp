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
// as a group member's bit), then the bits below its top bit and its sign.  Those bits do not
// predict well, so the walks decide group members and single entries without a branch on them:
// each takes its bits by arithmetic on a cache that holds enough of them, writes its value (or
// 0, which its place holds until then) and its entry unconditionally, and moves on by the bit.
// Only the bits of trees, sixteens and groups branch.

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

// A single entry in plane b (the cache holds at least b + 2 bits): its value now, or it stays
// (written at *kept, which moves on).  Without a branch on its bit when kBranchFree.
template <bool kBranchFree>
inline void ListSingle(ZuvoBitReader *r, ZuvoWorkEntry e, uint32_t b, int16_t *coef, ZuvoWorkEntry *list,
                       uint32_t *kept) {
  const uint64_t bits = r->cache;
  const uint32_t now = (uint32_t)bits & 1u;
  if (kBranchFree) {
    coef[ZuvoCoefficientOrder[e.index]] = (int16_t)(ListValue(bits >> 1, b) & (int32_t)(0u - now));
    TakeBits(r, 1 + now * (b + 1));
    list[*kept] = e;
    *kept += now ^ 1u;
  } else if (now) {
    coef[ZuvoCoefficientOrder[e.index]] = (int16_t)ListValue(bits >> 1, b);
    TakeBits(r, b + 2);
  } else {
    TakeBits(r, 1);
    list[(*kept)++] = e;
  }
}

// The four members of the group at g in plane b (b >= 1; the cache holds at least 56 bits): a
// member with bit 0 takes its value now, one with bit 1 goes to the front as a single entry.
template <bool kBranchFree>
inline void ListMembers(ZuvoBitReader *r, uint32_t g, uint32_t b, int16_t *coef, ZuvoWorkList *list) {
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 4; k++) {
    if (k == 2) ZuvoBitRefill(r);  // two members take at most 32 bits
    const uint64_t bits = r->cache;
    const uint32_t later = (uint32_t)bits & 1u, now = later ^ 1u;
    if (kBranchFree) {
      coef[ZuvoCoefficientOrder[g + k]] = (int16_t)(ListValue(bits >> 1, b) & (int32_t)(0u - now));
      TakeBits(r, 1 + now * (b + 1));
      list->entry[list->head - 1] = ZuvoWorkEntry{(uint8_t)(g + k), ZUVO_WORK_SINGLE};
      list->head -= later;  // at most 60 members ever go there, so head stays above 0
    } else if (later) {
      TakeBits(r, 1);
      list->entry[--list->head] = ZuvoWorkEntry{(uint8_t)(g + k), ZUVO_WORK_SINGLE};
    } else {
      coef[ZuvoCoefficientOrder[g + k]] = (int16_t)ListValue(bits >> 1, b);
      TakeBits(r, b + 2);
    }
  }
}

// The walk in bit plane b >= 1.  The entries that stay move up over the taken ones, in order;
// trees and sixteens are looked at again as what they become.  Above plane 1 most bits are 0
// (values are small), which branches predict; in plane 1 they do not (kBranchFree).
template <bool kBranchFree>
void ListWalk(ZuvoBitReader *r, uint32_t b, int16_t *coef, ZuvoWorkList *list) {
  uint32_t kept = list->head;
  for (uint32_t i = list->head; i < list->tail; i++) {
    ZuvoWorkEntry e = list->entry[i];
    ZuvoBitRefill(r);
    if (e.mode == ZUVO_WORK_SINGLE) {
      ListSingle<kBranchFree>(r, e, b, coef, list->entry, &kept);
      continue;
    }
    for (;;) {
      const uint32_t bit = (uint32_t)r->cache & 1u;
      TakeBits(r, 1);
      if (!bit) {
        list->entry[kept++] = e;
        break;
      }
      const uint32_t c = e.index;
      if (e.mode == ZUVO_WORK_GROUP) {
        ListMembers<kBranchFree>(r, c, b, coef, list);
        break;
      }
      if (e.mode == ZUVO_WORK_TREE) {
        // The tree's first group now; the rest becomes the sixteen behind it, looked at again.
        e = ZuvoWorkEntry{(uint8_t)(c + 4), ZUVO_WORK_SIXTEEN};
        ListMembers<kBranchFree>(r, c, b, coef, list);
      } else {
        // A sixteen: its first group is looked at again, the other three go to the back (at
        // most nine ever do, well within the list).
        e.mode = ZUVO_WORK_GROUP;
        for (uint32_t k = 1; k <= 3; k++) list->entry[list->tail++] = ZuvoWorkEntry{(uint8_t)(c + 4 * k), ZUVO_WORK_GROUP};
      }
      ZuvoBitRefill(r);
    }
  }
  list->tail = kept;
}

// The last walk (bit plane 0) decides a group's four members with one table look-up: each
// member is "1" (still 0) or "0" and a sign (a value of +-1), so the next 8 bits hold all four.
struct PlaneZeroMembers {
  uint8_t bits;     // taken by the four members, 4 .. 8
  int8_t value[4];  // 0, 1 or -1
};

constexpr std::array<PlaneZeroMembers, 256> MakePlaneZeroMembers() {
  std::array<PlaneZeroMembers, 256> t{};
  for (uint32_t code = 0; code < 256; code++) {
    uint32_t at = 0;
    for (uint32_t k = 0; k < 4; k++) {
      if ((code >> at) & 1u) {
        t[code].value[k] = 0;
        at += 1;
      } else {
        t[code].value[k] = (int8_t)((code >> (at + 1)) & 1u ? -1 : 1);
        at += 2;
      }
    }
    t[code].bits = (uint8_t)at;
  }
  return t;
}
constexpr std::array<PlaneZeroMembers, 256> kPlaneZeroMembers = MakePlaneZeroMembers();

// The members of the group at g in plane 0; the cache holds at least 8 bits.
inline void PlaneZeroGroup(ZuvoBitReader *r, uint32_t g, int16_t *coef) {
  const PlaneZeroMembers &m = kPlaneZeroMembers[r->cache & 255u];
  for (uint32_t k = 0; k < 4; k++) coef[ZuvoCoefficientOrder[g + k]] = m.value[k];
  TakeBits(r, m.bits);
}

// The walk in bit plane 0.  It is the last one, so the entries that stay and the members that
// would go to the front are dropped: only the values are read.
void LastWalk(ZuvoBitReader *r, int16_t *coef, ZuvoWorkList *list) {
  uint32_t end = list->tail;
  for (uint32_t i = list->head; i < end; i++) {
    ZuvoWorkEntry e = list->entry[i];
    if (r->count < 24) ZuvoBitRefill(r);
    const uint64_t bits = r->cache;
    const uint32_t now = (uint32_t)bits & 1u;
    if (e.mode == ZUVO_WORK_SINGLE) {
      // "0", or "1" and a sign; the coefficient holds 0 until then.
      const int32_t value = (bits >> 1) & 1u ? -1 : 1;
      coef[ZuvoCoefficientOrder[e.index]] = (int16_t)(value & (int32_t)(0u - now));
      TakeBits(r, 1 + now);
      continue;
    }
    if (e.mode == ZUVO_WORK_GROUP) {
      TakeBits(r, 1);
      if (now) PlaneZeroGroup(r, e.index, coef);
      continue;
    }
    for (uint32_t c = e.index, mode = e.mode;;) {
      if (r->count < 24) ZuvoBitRefill(r);
      const uint32_t bit = (uint32_t)r->cache & 1u;
      TakeBits(r, 1);
      if (!bit) break;
      if (mode == ZUVO_WORK_GROUP) {
        PlaneZeroGroup(r, c, coef);
        break;
      }
      if (mode == ZUVO_WORK_TREE) {
        PlaneZeroGroup(r, c, coef);
        c += 4;
        mode = ZUVO_WORK_SIXTEEN;
      } else {
        for (uint32_t k = 1; k <= 3; k++) list->entry[end++] = ZuvoWorkEntry{(uint8_t)(c + 4 * k), ZUVO_WORK_GROUP};
        mode = ZUVO_WORK_GROUP;
      }
    }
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
  ZuvoWorkList list;
  ZuvoWorkListStartCoefficients(&list);
  bool damaged = false;  // the walks stop at the first one that ran past the end
  for (uint32_t b = planes; b-- > 1 && !damaged;) {
    if (b > 1) ListWalk<false>(&bits, b, coef, &list);
    else ListWalk<true>(&bits, b, coef, &list);
    damaged = ZuvoBitOverrun(&bits);
  }
  if (planes && !damaged) LastWalk(&bits, coef, &list);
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
