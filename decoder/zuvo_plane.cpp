// Plane decoding: bundles refilled per block row, every block type into the plane, the change
// map and the unchanged count, and the framing of a frame record's planes.
#include "decoder/zuvo_plane.h"

#include <cstring>

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_residue_dsp.h"
#include "decoder/zuvo_residue.h"

namespace {

struct Plane {
  ZuvoBitReader r;
  ZuvoBundle b[ZUVO_BUNDLE_COUNT];
  ZuvoColourContext ctx;
  ZuvoSignedCodes motion[2];  // x and y
  const ZuvoPlaneTarget *t;
  const ZuvoIdctDsp *idct;
  const ZuvoResidueDsp *residue;
  uint32_t blocks;  // block columns
  uint32_t unchanged;
  // DCT blocks: coef[slot] is read next; the one in the other slot may wait for its transform
  // (waiting.out set) until the next DCT block's list has been read.
  int16_t coef[2][64];
  uint32_t slot;
  bool defer;  // the reference plane lies apart from the output, so transforms may wait
  struct {
    const uint32_t *table;
    uint8_t *out;  // null when none waits
    const uint8_t *pred;  // null for an intra block
    uint32_t predPitch;
  } waiting;
};

int Status(const Plane &p, int s) {
  if (s) return s;
  return ZuvoBitOverrun(&p.r) ? ZUVO_PLANE_TRUNCATED : ZUVO_PLANE_OK;
}

// Runs the waiting transform, if any.
void Flush(Plane &p) {
  if (!p.waiting.out) return;
  const int16_t *coef = p.coef[p.slot ^ 1];
  if (p.waiting.pred) p.idct->add(coef, p.waiting.table, p.waiting.out, p.t->pitch, p.waiting.pred, p.waiting.predPitch);
  else p.idct->put(coef, p.waiting.table, p.waiting.out, p.t->pitch);
  p.waiting.out = nullptr;
}

// Transforms the DCT block just read into coef[slot] (added to pred when there is one): once
// the next DCT block's list is read, where it may wait, else now.  Waiting gives the list
// reader's scattered stores time to reach the cache: the transform's row loads cannot take
// their bytes from several stores in flight and would wait for them.
void Transform(Plane &p, const uint32_t *table, uint8_t *out, const uint8_t *pred, uint32_t predPitch) {
  Flush(p);
  p.waiting.table = table;
  p.waiting.out = out;
  p.waiting.pred = pred;
  p.waiting.predPitch = predPitch;
  p.slot ^= 1;
  if (!p.defer) Flush(p);
}

int TakeByte(ZuvoBundle &b, uint8_t *v) {
  if (b.next >= b.end) return ZUVO_PLANE_EMPTY_BUNDLE;
  *v = b.bytes[b.next++];
  return ZUVO_PLANE_OK;
}
int TakeBytes(ZuvoBundle &b, uint8_t *v, uint32_t n) {
  if (b.end - b.next < n || b.next > b.end) return ZUVO_PLANE_EMPTY_BUNDLE;
  std::memcpy(v, b.bytes + b.next, n);
  b.next += n;
  return ZUVO_PLANE_OK;
}
int TakeWord(ZuvoBundle &b, int16_t *v) {
  if (b.next >= b.end) return ZUVO_PLANE_EMPTY_BUNDLE;
  *v = b.words[b.next++];
  return ZUVO_PLANE_OK;
}

int Refill(Plane &p) {
  ZuvoBitReader *r = &p.r;
  int s;
  if ((s = ZuvoReadTypeBundle(r, &p.b[ZUVO_BUNDLE_TYPES]))) return s;
  if ((s = ZuvoReadTypeBundle(r, &p.b[ZUVO_BUNDLE_SCALED]))) return s;
  if ((s = ZuvoReadColourBundle(r, &p.b[ZUVO_BUNDLE_COLOURS], &p.ctx))) return s;
  if ((s = ZuvoReadMaskBundle(r, &p.b[ZUVO_BUNDLE_MASKS]))) return s;
  if ((s = ZuvoReadMotionBundle(r, &p.b[ZUVO_BUNDLE_MOTION_X], &p.motion[0]))) return s;
  if ((s = ZuvoReadMotionBundle(r, &p.b[ZUVO_BUNDLE_MOTION_Y], &p.motion[1]))) return s;
  if ((s = ZuvoReadDcBundle(r, &p.b[ZUVO_BUNDLE_INTRA_DC], 0))) return s;
  if ((s = ZuvoReadDcBundle(r, &p.b[ZUVO_BUNDLE_RESIDUE_DC], 1))) return s;
  return ZuvoReadRunBundle(r, &p.b[ZUVO_BUNDLE_RUNS]);
}

// An 8x8 block copied row by row, unrolled (gcc -O2 keeps the loop otherwise).
inline void CopyBlock(uint8_t *out, uint32_t pitch, const uint8_t *src, uint32_t srcPitch) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; i++) std::memcpy(out + (size_t)i * pitch, src + (size_t)i * srcPitch, 8);
}

void Store(const uint8_t blk[64], uint8_t *out, uint32_t pitch) { CopyBlock(out, pitch, blk, 8); }
void StoreDoubled(const uint8_t blk[64], uint8_t *out, uint32_t pitch) {
  for (int i = 0; i < 8; i++) {
    uint8_t *row = out + 2 * i * pitch;
    for (int j = 0; j < 8; j++) row[2 * j] = row[2 * j + 1] = blk[8 * i + j];
    std::memcpy(row + pitch, row, 16);
  }
}

// Run block: runs of one colour or of single colours along scan s.
int BuildRun(Plane &p, uint8_t blk[64]) {
  const uint8_t *order = ZuvoRunScan[ZuvoReadBits(&p.r, 4)];
  ZuvoBundle &colours = p.b[ZUVO_BUNDLE_COLOURS];
  unsigned pos = 0;
  while (pos < 63) {
    unsigned same = ZuvoReadBit(&p.r);
    uint8_t run;
    if (TakeByte(p.b[ZUVO_BUNDLE_RUNS], &run)) return ZUVO_PLANE_EMPTY_BUNDLE;
    if (pos + run + 1 > 64) return ZUVO_PLANE_BAD_RUN;
    uint8_t c[16];
    if (TakeBytes(colours, c, same ? 1 : run + 1u)) return ZUVO_PLANE_EMPTY_BUNDLE;
    for (unsigned i = 0; i <= run; i++) blk[order[pos + i]] = same ? c[0] : c[i];
    pos += run + 1u;
  }
  if (pos == 63 && TakeByte(colours, &blk[order[63]])) return ZUVO_PLANE_EMPTY_BUNDLE;
  return ZUVO_PLANE_OK;
}

int ReadIntra(Plane &p, int16_t coef[64], unsigned *q) {
  if (TakeWord(p.b[ZUVO_BUNDLE_INTRA_DC], &coef[0])) return ZUVO_PLANE_EMPTY_BUNDLE;
  ZuvoReadDctCoefficients(&p.r, coef);
  *q = ZuvoReadBits(&p.r, 4);
  return Status(p, 0);
}

// The blocks that build an 8x8 block of their own (also as scaled sub-types).  *wrote is 0
// for the types that take nothing and write nothing.
int BuildOwn(Plane &p, unsigned type, uint8_t blk[64], int *wrote) {
  *wrote = 1;
  ZuvoBundle &colours = p.b[ZUVO_BUNDLE_COLOURS];
  switch (type) {
    case 3:
      return BuildRun(p, blk);
    case 5: {
      int16_t coef[64];
      unsigned q;
      int s = ReadIntra(p, coef, &q);
      if (s) return s;
      p.idct->put(coef, ZuvoIntraDequant(q), blk, 8);
      return ZUVO_PLANE_OK;
    }
    case 6: {
      uint8_t c;
      if (TakeByte(colours, &c)) return ZUVO_PLANE_EMPTY_BUNDLE;
      std::memset(blk, c, 64);
      return ZUVO_PLANE_OK;
    }
    case 8: {
      uint8_t c[2], m[8];
      if (TakeBytes(colours, c, 2) || TakeBytes(p.b[ZUVO_BUNDLE_MASKS], m, 8)) return ZUVO_PLANE_EMPTY_BUNDLE;
      for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) blk[8 * i + j] = (m[i] >> j) & 1 ? c[1] : c[0];
      return ZUVO_PLANE_OK;
    }
    case 9:
      return TakeBytes(colours, blk, 64) ? ZUVO_PLANE_EMPTY_BUNDLE : ZUVO_PLANE_OK;
    default:
      *wrote = 0;
      return ZUVO_PLANE_OK;
  }
}

// The reference area of a motion-compensated block, displaced by the motion vector, which must
// stay inside the coded plane.  The area is read in place; only when it overlaps the block being
// written (the output is its own reference) is it copied into tmp first, so the block still
// predicts from the samples as they were before it.
__attribute__((always_inline)) inline int Predict(Plane &p, uint32_t row, uint32_t col, uint8_t tmp[64],
                                                  const uint8_t **pred, uint32_t *predPitch) {
  uint8_t mx, my;
  if (TakeByte(p.b[ZUVO_BUNDLE_MOTION_X], &mx) || TakeByte(p.b[ZUVO_BUNDLE_MOTION_Y], &my))
    return ZUVO_PLANE_EMPTY_BUNDLE;
  const ZuvoPlaneTarget *t = p.t;
  int64_t x = 8 * (int64_t)col + (int8_t)mx, y = 8 * (int64_t)row + (int8_t)my;
  if (x < 0 || y < 0 || x + 8 > t->width || y + 8 > t->height) return ZUVO_PLANE_BAD_MOTION;
  const uint8_t *src = t->ref + (size_t)y * t->pitch + (size_t)x;
  const uintptr_t from = (uintptr_t)src, to = (uintptr_t)(t->out + (size_t)8 * row * t->pitch + (size_t)8 * col);
  const uintptr_t span = (uintptr_t)7 * t->pitch + 8;
  if (from < to + span && to < from + span) {
    for (int i = 0; i < 8; i++) std::memcpy(tmp + 8 * i, src + (size_t)i * t->pitch, 8);
    *pred = tmp;
    *predPitch = 8;
  } else {
    *pred = src;
    *predPitch = t->pitch;
  }
  return ZUVO_PLANE_OK;
}

uint8_t *MapByte(Plane &p, uint32_t row, uint32_t col) {
  const ZuvoPlaneTarget *t = p.t;
  if (t->scale == 1) row /= 2, col /= 2;
  return t->map + (size_t)row * t->map_pitch + col;
}

int DecodeRow(Plane &p, uint32_t row) {
  const ZuvoPlaneTarget *t = p.t;
  const uint32_t pitch = t->pitch;  // in a register: the block copies' byte stores could alias it
  uint32_t col = 0;
  while (col < p.blocks) {
    uint8_t type;
    if (TakeByte(p.b[ZUVO_BUNDLE_TYPES], &type)) return ZUVO_PLANE_EMPTY_BUNDLE;
    size_t offset = (size_t)8 * row * pitch + (size_t)8 * col;
    uint8_t *out = t->out + offset;
    uint8_t blk[64];
    int s = ZUVO_PLANE_OK, wrote;
    switch (type) {
      case 0: {
        const uint8_t *src = t->ref + offset;
        if (src != out) CopyBlock(out, pitch, src, pitch);
        if (*MapByte(p, row, col) == 0) p.unchanged++;
        col++;
        continue;
      }
      case 1: {
        if (col + 1 >= p.blocks) return ZUVO_PLANE_BAD_SCALED;
        bool even = row % 2 == 0;
        if (even) {
          if (row + 1 >= t->height / 8) return ZUVO_PLANE_BAD_SCALED;
          uint8_t sub;
          if (TakeByte(p.b[ZUVO_BUNDLE_SCALED], &sub)) return ZUVO_PLANE_EMPTY_BUNDLE;
          if ((s = BuildOwn(p, sub, blk, &wrote))) return s;
          if (wrote) StoreDoubled(blk, out, pitch);
        }
        for (uint32_t rr = even ? row : row - 1; rr <= (even ? row + 1 : row); rr++) {
          *MapByte(p, rr, col) = 1;
          *MapByte(p, rr, col + 1) = 1;
        }
        col += 2;
        continue;
      }
      case 2: {
        const uint8_t *pred;
        uint32_t predPitch;
        if ((s = Predict(p, row, col, blk, &pred, &predPitch))) return s;
        CopyBlock(out, pitch, pred, predPitch);
        break;
      }
      case 4: {
        const uint8_t *pred;
        uint32_t predPitch;
        if ((s = Predict(p, row, col, blk, &pred, &predPitch))) return s;
        uint32_t limit = ZuvoReadBits(&p.r, 7);
        uint8_t add[64];
        ZuvoReadResidueBlock(&p.r, limit, add);
        p.residue->add(out, pitch, pred, predPitch, add);
        break;
      }
      case 5: {
        unsigned q;
        if ((s = ReadIntra(p, p.coef[p.slot], &q))) return s;
        Transform(p, ZuvoIntraDequant(q), out, nullptr, 0);
        break;
      }
      case 7: {
        const uint8_t *pred;
        uint32_t predPitch;
        int16_t *coef = p.coef[p.slot];
        if ((s = Predict(p, row, col, blk, &pred, &predPitch))) return s;
        if (TakeWord(p.b[ZUVO_BUNDLE_RESIDUE_DC], &coef[0])) return ZUVO_PLANE_EMPTY_BUNDLE;
        ZuvoReadDctCoefficients(&p.r, coef);
        unsigned q = ZuvoReadBits(&p.r, 4);
        Transform(p, ZuvoResidueDequant(q), out, pred, predPitch);
        break;
      }
      case 3:
      case 6:
      case 8:
      case 9:
        if ((s = BuildOwn(p, type, blk, &wrote))) return s;
        Store(blk, out, pitch);
        break;
      default:  // 10..15: nothing taken, written or marked
        col++;
        continue;
    }
    if ((s = Status(p, 0))) return s;
    *MapByte(p, row, col) = 1;
    col++;
  }
  return Status(p, 0);
}

bool GeometryFits(const ZuvoPlaneTarget *t, const ZuvoPlaneWork *work) {
  if (!t || !work || !t->out || !t->ref || !t->map) return false;
  if (t->width == 0 || t->height == 0 || t->width % 8 || t->height % 8 || t->pitch < t->width) return false;
  if (t->scale != 1 && t->scale != 2) return false;
  uint32_t rows = t->height / 8, cols = t->width / 8;
  if (t->scale == 1) rows = (rows + 1) / 2, cols = (cols + 1) / 2;
  if (rows > t->map_rows || cols > t->map_pitch) return false;
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++)
    if (!work->buffer[k]) return false;
  return true;
}

}  // namespace

extern "C" int ZuvoDecodePlane(const uint8_t *data, size_t size, size_t start, const ZuvoPlaneTarget *target,
                               const ZuvoPlaneWork *work, uint32_t openFlags, uint32_t *unchanged, size_t *next) {
  if (next) *next = start;
  if (!GeometryFits(target, work)) return ZUVO_PLANE_BAD_GEOMETRY;
  Plane p;
  ZuvoBitReaderInit(&p.r, data, size, start);
  p.t = target;
  p.idct = ZuvoIdctDspGet(ZuvoCpuFlagsFor(openFlags));
  p.residue = ZuvoResidueDspGet(ZuvoCpuFlagsFor(openFlags));
  p.blocks = target->width / 8;
  p.unchanged = 0;
  p.slot = 0;
  p.waiting.out = nullptr;
  {
    const uintptr_t out = (uintptr_t)target->out, ref = (uintptr_t)target->ref;
    const uintptr_t span = (uintptr_t)(target->height - 1) * target->pitch + target->width;
    p.defer = out + span <= ref || ref + span <= out;
  }
  p.ctx.prevHigh = 0;
  p.motion[0].ready = p.motion[1].ready = 0;
  p.ctx.versionI = (openFlags & ZUVO_PLANE_OPEN_OLD_VERSION) == 0;
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) ZuvoBundleInit(&p.b[k], k, target->width, work->buffer[k], work->size[k]);

  // Code-table choices: block types, scaled types, the 16 colour contexts, the colours' own,
  // masks, motion x, motion y, run lengths.
  int s = ZUVO_PLANE_OK;
  ZuvoCodeSlot *slots[23];
  slots[0] = &p.b[ZUVO_BUNDLE_TYPES].slot;
  slots[1] = &p.b[ZUVO_BUNDLE_SCALED].slot;
  for (int i = 0; i < 16; i++) slots[2 + i] = &p.ctx.slot[i];
  slots[18] = &p.b[ZUVO_BUNDLE_COLOURS].slot;
  slots[19] = &p.b[ZUVO_BUNDLE_MASKS].slot;
  slots[20] = &p.b[ZUVO_BUNDLE_MOTION_X].slot;
  slots[21] = &p.b[ZUVO_BUNDLE_MOTION_Y].slot;
  slots[22] = &p.b[ZUVO_BUNDLE_RUNS].slot;
  for (ZuvoCodeSlot *slot : slots)
    if (ZuvoReadCodeTable(&p.r, slot) && !s) s = ZUVO_PLANE_BAD_MAP;
  s = Status(p, s);
  for (uint32_t row = 0; !s && row < target->height / 8; row++) {
    s = Refill(p);
    if (!s) s = DecodeRow(p, row);
  }
  Flush(p);
  if (unchanged) *unchanged = p.unchanged;
  if (next) *next = ZuvoBitReaderEnd(&p.r);
  return s;
}

extern "C" int ZuvoDecodePlanes(const uint8_t *data, size_t size, const ZuvoFramePlanes *f, uint32_t *unchanged) {
  if (unchanged) *unchanged = 0;
  if (!f || !f->back || !f->front || !f->change_map || !f->work) return ZUVO_PLANE_BAD_GEOMETRY;
  const uint32_t P = f->luma_pitch, Hl = f->luma_height;
  const uint32_t yw = ZuvoLumaCoded(f->width), yh = ZuvoLumaCoded(f->height);
  const uint32_t cw = ZuvoChromaCoded(f->width), ch = ZuvoChromaCoded(f->height);
  if (P % 16 || Hl % 16 || yw > P || yh > Hl || cw > P / 2 || ch > Hl / 2) return ZUVO_PLANE_BAD_GEOMETRY;

  ZuvoPlaneTarget t = {};
  t.map = f->change_map;
  t.map_pitch = P / 16;
  t.map_rows = Hl / 16;
  uint32_t count = 0;
  size_t pos = 0;
  int s;

  if (f->header_flags & ZUVO_PLANE_HDR_ALPHA) {
    if (size - pos < 4) return ZUVO_PLANE_TRUNCATED;
    uint32_t a = (uint32_t)data[pos] | (uint32_t)data[pos + 1] << 8 | (uint32_t)data[pos + 2] << 16 |
                 (uint32_t)data[pos + 3] << 24;
    if (a < 4 || a > size - pos) return ZUVO_PLANE_TRUNCATED;
    if (f->open_flags & ZUVO_PLANE_OPEN_ALPHA) {
      if (!f->back_alpha || !f->front_alpha) return ZUVO_PLANE_BAD_GEOMETRY;
      t.out = f->back_alpha;
      t.ref = f->front_alpha;
      t.pitch = P;
      t.width = yw;
      t.height = yh;
      t.scale = 1;
      size_t end;
      if ((s = ZuvoDecodePlane(data, pos + a, pos + 4, &t, f->work, f->open_flags, &count, &end))) return s;
    }
    pos += a;
  }

  size_t yEnd = size, chroma;
  size_t yStart = pos;
  if (!(f->open_flags & ZUVO_PLANE_OPEN_OLD_VERSION)) {
    if (size - pos < 4) return ZUVO_PLANE_TRUNCATED;
    uint32_t l = (uint32_t)data[pos] | (uint32_t)data[pos + 1] << 8 | (uint32_t)data[pos + 2] << 16 |
                 (uint32_t)data[pos + 3] << 24;
    if (l < 4 || l > size - pos) return ZUVO_PLANE_TRUNCATED;
    yStart = pos + 4;
    yEnd = pos + l;
  }
  t.out = f->back;
  t.ref = f->front;
  t.pitch = P;
  t.width = yw;
  t.height = yh;
  t.scale = 1;
  if ((s = ZuvoDecodePlane(data, yEnd, yStart, &t, f->work, f->open_flags, &count, &chroma))) return s;
  if (!(f->open_flags & ZUVO_PLANE_OPEN_OLD_VERSION)) chroma = yEnd;
  if (f->header_flags & ZUVO_PLANE_HDR_GREY) {
    if (unchanged) *unchanged = count / 4;
    return ZUVO_PLANE_OK;
  }

  const size_t lumaBytes = (size_t)P * Hl, chromaBytes = (size_t)(P / 2) * (Hl / 2);
  t.pitch = P / 2;
  t.width = cw;
  t.height = ch;
  t.scale = 2;
  size_t second;
  t.out = f->back + lumaBytes;
  t.ref = f->front + lumaBytes;
  if ((s = ZuvoDecodePlane(data, size, chroma, &t, f->work, f->open_flags, &count, &second))) return s;
  t.out = f->back + lumaBytes + chromaBytes;
  t.ref = f->front + lumaBytes + chromaBytes;
  size_t end;
  if ((s = ZuvoDecodePlane(data, size, second, &t, f->work, f->open_flags, &count, &end))) return s;
  if (unchanged) *unchanged = count;
  return ZUVO_PLANE_OK;
}
