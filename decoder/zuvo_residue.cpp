// Coefficient and residue list readers, driven by the shared work-list walk.
#include "decoder/zuvo_residue.h"

#include <cstring>

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_residue_dsp.h"
#include "decoder/zuvo_worklist.h"

namespace {

// Reads the coefficient list's bits in bit plane `plane`.
struct DctReader {
  ZuvoBitReader *r;
  int16_t *coef;
  unsigned plane;

  int EntryBit(unsigned, unsigned) { return (int)ZuvoReadBit(r); }
  int MemberBit(unsigned) { return (int)ZuvoReadBit(r); }
  bool Value(unsigned index) {
    int32_t v;
    if (plane == 0) {
      v = ZuvoReadBit(r) ? -1 : 1;
    } else {
      int32_t m = (int32_t)ZuvoReadBits(r, plane) + (1 << plane);
      v = ZuvoReadBit(r) ? -m : m;
    }
    coef[ZuvoCoefficientOrder[index]] = (int16_t)v;
    return true;
  }
};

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

}  // namespace

extern "C" int ZuvoReadDctCoefficients(ZuvoBitReader *r, int16_t coef[64]) {
  std::memset(coef + 1, 0, 63 * sizeof coef[0]);
  // The walk runs on a copy of the reader, which stays in registers: the list's byte writes
  // could otherwise alias the reader's fields.
  ZuvoBitReader bits = *r;
  unsigned planes = ZuvoReadBits(&bits, 4);
  ZuvoWorkList list;
  ZuvoWorkListStartCoefficients(&list);
  DctReader reader{&bits, coef, 0};
  for (unsigned b = planes; b-- > 0;) {
    reader.plane = b;
    ZuvoWalkWorkList(&list, reader);
    if (ZuvoBitOverrun(&bits)) break;
  }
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
