// Writers of the coefficient list and the residue list, driving the decoder's work-list walk,
// and the residue read-back.
#include <string.h>

#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_residue_steps.h"
#include "decoder/zuvo_bitreader.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_residue.h"
#include "decoder/zuvo_worklist.h"

namespace {

inline unsigned BitLength(uint32_t m) { return m ? 32u - (unsigned)__builtin_clz(m) : 0u; }

// Bit lengths by coding index, and for every length n the set of indices at least that long,
// so that whether the largest length over an index range is n takes two mask tests.
struct Lengths {
  static constexpr unsigned kMax = 16;  // the longest magnitude: 2^15 needs 16 bits
  uint8_t len[64];
  uint64_t at_least[kMax + 2];

  // Fills at_least from len.
  void Index() {
    uint64_t exactly[kMax + 1] = {};
    for (unsigned i = 0; i < 64; i++) exactly[len[i]] |= 1ull << i;
    at_least[kMax + 1] = 0;
    for (unsigned n = kMax + 1; n-- > 0;) at_least[n] = at_least[n + 1] | exactly[n];
  }
  // Whether the largest length over first .. first + count - 1 (up to index 63) is n (n >= 1).
  bool MaxIs(unsigned first, unsigned count, unsigned n) const {
    const uint64_t range = (count >= 64 ? ~0ull : (1ull << count) - 1) << first;
    return (at_least[n] & range) && !(at_least[n + 1] & range);
  }
};

// Where the coefficient list's bits go: into a bit writer, or only counted (the candidates'
// rate, asked for every quantiser of every block).
struct BitsOut {
  ZuvoBitWriter *w;
  void Bit(uint32_t bit) { ZuvoPutBit(w, bit); }
  void Bits(uint32_t v, uint32_t n) { ZuvoPutBits(w, v, n); }
};
struct BitsCounted {
  uint32_t total = 0;
  void Bit(uint32_t) { total++; }
  void Bits(uint32_t, uint32_t n) { total += n; }
};

// Writes (or counts) the coefficient list's bits of bit plane `plane`.
template <class Out>
struct DctWriter {
  Out *out;
  const Lengths *l;
  const int32_t *value; // by coding index
  unsigned plane;

  int EntryBit(unsigned first, unsigned count) {
    int bit = l->MaxIs(first, count, plane + 1);
    out->Bit((uint32_t)bit);
    return bit;
  }
  int MemberBit(unsigned index) {
    int bit = l->len[index] < plane + 1;
    out->Bit((uint32_t)bit);
    return bit;
  }
  bool Value(unsigned index) {
    int32_t v = value[index];
    uint32_t m = (uint32_t)(v < 0 ? -v : v);
    if (plane) out->Bits(m & ((1u << plane) - 1u), plane);
    out->Bit(v < 0);
    return true;
  }
};

template <class Out>
void WriteDct(const int16_t quant[64], Out *out) {
  Lengths l;
  int32_t value[64];
  unsigned planes = 0;
  l.len[0] = 0;
  value[0] = 0;
  for (int c = 1; c < 64; c++) {
    int32_t v = quant[ZuvoCoefficientOrder[c]];
    value[c] = v;
    l.len[c] = (uint8_t)BitLength((uint32_t)(v < 0 ? -v : v));
    if (l.len[c] > planes) planes = l.len[c];
  }
  if (planes > 15) planes = 15; /* cannot happen: quantised values stay far below 2^15 */
  out->Bits(planes, 4);
  if (!planes) return;
  l.Index();
  ZuvoWorkList list;
  ZuvoWorkListStartCoefficients(&list);
  DctWriter<Out> writer{out, &l, value, 0};
  for (unsigned b = planes; b-- > 0;) {
    writer.plane = b;
    ZuvoWalkWorkList(&list, writer);
  }
}

// Residue list writer: magnitudes by coding index; a pass at bit j.
struct ResidueWriter {
  ZuvoBitWriter *w;
  const Lengths *l;
  const int8_t *value;
  unsigned plane;
  uint8_t significant[64];
  unsigned count;

  int EntryBit(unsigned first, unsigned n) {
    int bit = l->MaxIs(first, n, plane + 1);
    ZuvoPutBit(w, (uint32_t)bit);
    return bit;
  }
  int MemberBit(unsigned index) {
    int bit = l->len[index] < plane + 1;
    ZuvoPutBit(w, (uint32_t)bit);
    return bit;
  }
  bool Value(unsigned index) {
    if (count < 64) significant[count++] = (uint8_t)index;
    ZuvoPutBit(w, value[index] < 0);
    return true;
  }
};

// Reads a residue list as the decoder does, reporting every value change.
struct ResidueStepper {
  ZuvoBitReader *r;
  int8_t value[64];
  uint8_t step;
  uint32_t updates;
  uint8_t significant[64];
  uint32_t count;
  ZuvoResidueStep change;
  void *user;

  int8_t raster[64];  // value in raster order, kept up to date

  uint32_t Consumed() const { return (uint32_t)ZuvoBitsTaken(r); }
  bool Report(unsigned index) {
    const unsigned at = ZuvoCoefficientOrder[index];
    raster[at] = value[index];
    uint32_t k = updates++;
    return change(user, k, Consumed(), raster, at) == 0 && !ZuvoBitOverrun(r);
  }
  int EntryBit(unsigned, unsigned) { return (int)ZuvoReadBit(r); }
  int MemberBit(unsigned) { return (int)ZuvoReadBit(r); }
  bool Value(unsigned index) {
    if (count < 64) significant[count++] = (uint8_t)index;
    uint8_t v = ZuvoReadBit(r) ? (uint8_t)(0u - step) : step;
    value[index] = (int8_t)v;
    return Report(index);
  }
  bool Refine() {
    uint32_t n = count;
    for (uint32_t i = 0; i < n; i++) {
      if (!ZuvoReadBit(r)) continue;
      int8_t &v = value[significant[i]];
      v = (int8_t)(v >= 0 ? (uint8_t)(v + step) : (uint8_t)(v - step));
      if (!Report(significant[i])) return false;
    }
    return true;
  }
};

// The coefficient list's length without the walk.  Every value of length L > 0 met as a single
// entry or a group member costs its entry or member bit, L - 1 magnitude bits and a sign, and
// every entry costs a zero bit for each plane it waits through; summed per group of four
// coding indices (the largest length of a group is the length of its magnitudes ORed):
//   a single index waiting from plane b:       b + 1 + (L > 0)
//   a group member split at plane b:           b + 1 + (L > 0)
//   a group entry waiting from plane b, max G: b + 1 when G = 0, else b + 2 + 3G + (nonzero members)
struct GroupLengths {
  unsigned max, nonzero;
};

inline unsigned GroupFrom(unsigned b, GroupLengths g) { return g.max ? b + 2 + 3 * g.max + g.nonzero : b + 1; }

// A tree over twenty indices (its group, then the sixteen as four groups) waiting from plane
// planes - 1.
unsigned TreeBits(const GroupLengths *g, unsigned planes) {
  unsigned sixteen = 0;
  for (int k = 1; k < 5; k++)
    if (g[k].max > sixteen) sixteen = g[k].max;
  const unsigned top = g[0].max > sixteen ? g[0].max : sixteen;
  if (!top) return planes;
  unsigned bits = planes - top + 1 + 4 * top + g[0].nonzero;
  const unsigned b = top - 1;  // the sixteen waits from here
  if (!sixteen) return bits + b + 1;
  bits += b - sixteen + 2;
  for (int k = 1; k < 5; k++) bits += GroupFrom(sixteen - 1, g[k]);
  return bits;
}

// The residue by coding index with its lengths indexed; returns the largest length.
unsigned ResidueLengths(const int8_t residue[64], Lengths *l, int8_t value[64]) {
  unsigned top = 0;
  for (int c = 0; c < 64; c++) {
    int8_t v = residue[ZuvoCoefficientOrder[c]];
    value[c] = v;
    l->len[c] = (uint8_t)BitLength((uint32_t)(v < 0 ? -(int)v : v));
    if (l->len[c] > top) top = l->len[c];
  }
  if (top) l->Index();
  return top;
}

}  // namespace

extern "C" {

uint32_t ZuvoCoefficientBits(const int16_t quant[64]) {
  uint32_t ored[16] = {}, nonzero[16] = {}, all = 0;
  for (int i = 1; i < 64; i++) {
    const uint32_t m = (uint16_t)(quant[i] < 0 ? -quant[i] : quant[i]);
    const int q = 4 * (i / 16) + (i % 8) / 2;
    ored[q] |= m;
    nonzero[q] += m != 0;
    all |= m;
  }
  const unsigned planes = BitLength(all);
  if (!planes) return 4;
  if (planes > 15) {  // a length the four-bit plane count cannot hold: count the walk itself
    BitsCounted counter;
    WriteDct(quant, &counter);
    return counter.total;
  }
  return ZuvoCoefficientBitsOfSquares(ored, nonzero, planes);
}

uint32_t ZuvoCoefficientBitsOfSquares(const uint32_t ored[16], const uint32_t nonzero[16], unsigned planes) {
  // Each group of four coding indices is one 2x2 square of coefficients.
  static const struct Squares {
    uint8_t of_group[16];
    Squares() {
      for (int k = 0; k < 16; k++) {
        const unsigned at = ZuvoCoefficientOrder[4 * k];
        of_group[k] = (uint8_t)(4 * (at / 16) + (at % 8) / 2);
      }
    }
  } squares;
  GroupLengths g[16];
  for (int k = 0; k < 16; k++) {
    const unsigned q = squares.of_group[k];
    g[k] = GroupLengths{BitLength(ored[q]), nonzero[q]};
  }
  uint32_t bits = 4 + 3 * planes + g[0].nonzero;  // the single indices 1, 2 and 3
  for (int t = 1; t < 16; t += 5) bits += TreeBits(g + t, planes);
  return bits;
}

void ZuvoWriteDctCoefficients(const int16_t quant[64], ZuvoBitWriter *w) {
  BitsOut out{w};
  WriteDct(quant, &out);
}

int ZuvoWriteResidue(const int8_t residue[64], ZuvoBitWriter *w) {
  Lengths l;
  int8_t value[64];
  const unsigned top = ResidueLengths(residue, &l, value);
  if (!top) return 0;
  unsigned c = top - 1;
  ZuvoPutBits(w, c, 3);
  ZuvoWorkList list;
  ZuvoWorkListStartResidue(&list);
  ResidueWriter writer{w, &l, value, 0, {}, 0};
  for (unsigned j = c + 1; j-- > 0;) {
    writer.plane = j;
    unsigned n = writer.count;
    for (unsigned i = 0; i < n; i++) {
      int8_t v = value[writer.significant[i]];
      uint32_t m = (uint32_t)(v < 0 ? -(int)v : v);
      ZuvoPutBit(w, (m >> j) & 1u);
    }
    ZuvoWalkWorkList(&list, writer);
  }
  return 1;
}

uint32_t ZuvoStepResidueOf(const int8_t residue[64], ZuvoResidueStep change, void *user) {
  ZuvoResidueCode code;
  ZuvoResidueCodeOf(&code, residue);
  ZuvoResidueSteps steps;
  ZuvoResidueStepsOf(code, 512, &steps);
  int8_t raster[64] = {};
  for (uint32_t k = 0; k < steps.count; k++) {
    const unsigned at = ZuvoCoefficientOrder[steps.index[k]];
    raster[at] = steps.after[k];
    if (change(user, k, steps.bits[k], raster, at)) return k + 1;
  }
  return steps.count;
}

uint32_t ZuvoReadResidue(const uint8_t *code, uint32_t size, uint32_t limit, int8_t residue[64]) {
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, code, size, 0);
  int8_t byindex[64] = {};
  ZuvoReadCoefficients(&r, byindex, limit);
  for (int c = 0; c < 64; c++) residue[ZuvoCoefficientOrder[c]] = byindex[c];
  return (uint32_t)ZuvoBitsTaken(&r);
}

uint32_t ZuvoStepResidue(const uint8_t *code, uint32_t size, ZuvoResidueStep change, void *user) {
  ZuvoBitReader r;
  ZuvoBitReaderInit(&r, code, size, 0);
  unsigned c = ZuvoReadBits(&r, 3);
  ZuvoWorkList list;
  ZuvoWorkListStartResidue(&list);
  ResidueStepper s;
  s.r = &r;
  memset(s.value, 0, sizeof s.value);
  memset(s.raster, 0, sizeof s.raster);
  s.step = (uint8_t)(1u << c);
  s.updates = 0;
  s.count = 0;
  s.change = change;
  s.user = user;
  for (unsigned pass = 0; pass <= c && !ZuvoBitOverrun(&r); pass++) {
    if (!s.Refine()) break;
    if (!ZuvoWalkWorkList(&list, s)) break;
    s.step = (uint8_t)((int8_t)s.step >> 1);
  }
  return s.updates;
}

}  // extern "C"
