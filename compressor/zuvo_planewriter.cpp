// ZuvoEncodePlane: the chosen block encodings of one plane into its bit stream, with the
// rebuilt plane.  The first pass codes every block (values into the nine bundles, the block's
// own data into one bit stream, the rebuilt pixels into the new reference) and cuts chunks at
// row ends; then the code tables are chosen; the second pass writes chunks and block data row
// by row.
#include <string.h>

#include <algorithm>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_planewriter.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct.h"
#include "decoder/zuvo_idct_dsp.h"

namespace {

// Indices of the nine bundles of values, one per kind of value a block puts out; NB is their count
// and sizes every per-bundle array below.
enum { TYPES, SCALED, COLOURS, MASKS, MX, MY, IDC, RDC, RUNS, NB };
// Most values one block takes from each bundle, and per block row (R) for a row of B blocks.
constexpr uint32_t kPerBlock[NB] = {1, 1, 64, 8, 1, 1, 1, 1, 48};
// Sizes each BlockOut's data buffer and each block's share of the plane's data stream in Layout
// and ZuvoEncodePlaneScratch; Fits rejects a block whose writer reports overflow.
constexpr uint32_t kBlockData = 320;  // bytes of one block's own data, at most

// A run of a bundle's values, [begin, end) as indices into values, written as one unit in the
// second pass; row is the block row at which the chunk was opened.
struct Chunk {
  uint32_t begin, end, row;
};

// One bundle's values in block order, its chunks, its histograms and the code tables chosen from
// them. Each of the 17 histogram contexts counts 4-bit symbols 0–15; only COLOURS uses contexts
// 1–16 (high nibbles after each previous high nibble, low nibbles in 16), the others context 0.
// bits sums what WriteChunk puts out for this bundle, counts included.
struct Bundle {
  uint16_t *values;
  uint32_t count, capacity;
  // limit is the most values one chunk may hold (row limit plus 511); count_bits is the width of
  // each chunk's count field.
  uint32_t limit, count_bits;
  Chunk *chunks;
  // open_begin and open_row start the chunk still being filled in the first pass.
  uint32_t nchunks, open_begin, open_row;
  uint32_t hist[17][16];
  uint8_t len[17][16];
  uint32_t code[17][16];
  uint32_t *row_end;  // values taken up to the end of each row
  uint16_t prev;      // type bundles: previous symbol while counting
  uint32_t pending;   // type bundles: repeats not yet counted
  uint64_t bits;
};

// Bump allocator over the caller's scratch: after a first failure ok stays false and every later
// Take returns null, so one check after Layout covers all of its takes.
struct Arena {
  uint8_t *p;
  size_t left;
  bool ok = true;
  template <class T>
  T *Take(size_t n) {
    // Sizes round up to 32 bytes; example: Take<uint16_t>(5) needs 10 bytes and takes 32.
    size_t bytes = (n * sizeof(T) + 31) & ~size_t(31);
    if (!ok || bytes > left) {
      ok = false;
      return nullptr;
    }
    T *r = reinterpret_cast<T *>(p);
    p += bytes;
    left -= bytes;
    return r;
  }
};

// Bits needed to hold v: 0 gives 0, 1 gives 1, 1023 gives 10; the zero test is needed as
// __builtin_clz is undefined for 0.
uint32_t BitLength(uint32_t v) { return v ? 32u - (uint32_t)__builtin_clz(v) : 0u; }

// Row limits of a plane `width` wide.
void Limits(uint32_t width, uint32_t r[NB]) {
  // Example, width 64: 8 blocks a row, so 512 colours and 384 run values a row; SCALED holds one
  // value per 16-pixel area, 4 here, not one per block.
  uint32_t b = width / 8;
  for (int k = 0; k < NB; k++) r[k] = kPerBlock[k] * b;
  r[SCALED] = width / 16;
}

// Everything one block puts out before it is committed.
struct BlockOut {
  // Up to 64 values per bundle for one block, with n counting each; Reset must come before every
  // coding attempt so that a rejected attempt leaves nothing behind.
  uint16_t v[NB][64];
  uint32_t n[NB];
  uint8_t data[kBlockData];
  ZuvoBitWriter w;
  void Reset() {
    memset(n, 0, sizeof n);
    ZuvoBitWriterInit(&w, data, sizeof data);
  }
  void Put(int b, int value) { v[b][n[b]++] = (uint16_t)value; }
};

// The first pass's whole output for one plane, kept until the code tables can be chosen.
struct Plane {
  Bundle b[NB];
  ZuvoBitWriter data;  // every block's own data, in block order
  uint64_t *row_data;  // bit offset of each row's data
  uint32_t rows, columns;
  uint32_t colour_context;  // previous high nibble while counting
};

// Counts the pending repeats of prev with the same symbols WriteRepeats writes: 15 for 32 repeats,
// 14 for 12, 13 for 8, 12 for 4, then up to four literal prev symbols. Example: 40 pending gives
// 15 (8 left), then 12 (4 left), then prev four times; 14 pending gives 14, then prev twice.
void CountTypeRepeats(Bundle &b) {
  uint32_t n = b.pending;
  while (n) {
    if (n > 32) { b.hist[0][15]++; n -= 32; }
    else if (n >= 13) { b.hist[0][14]++; n -= 12; }
    else if (n >= 9) { b.hist[0][13]++; n -= 8; }
    else if (n >= 5) { b.hist[0][12]++; n -= 4; }
    else { b.hist[0][b.prev] += n; n = 0; }
  }
  b.pending = 0;
}

// Appends a block's values to the bundles and counts them the way WriteChunk will code them: type
// symbols as repeats, colours as high nibble in the context of the previous high nibble plus low
// nibble in context 16, masks as two nibbles, motion as magnitude (its sign goes out as a bare
// bit), run lengths as their low nibble. IDC and RDC are written without code tables and are not
// counted. Then the block's own bits go onto the plane's data stream.
void Commit(Plane &p, BlockOut &o) {
  for (int k = 0; k < NB; k++) {
    Bundle &b = p.b[k];
    for (uint32_t i = 0; i < o.n[k]; i++) {
      uint16_t v = o.v[k][i];
      b.values[b.count++] = v;
      switch (k) {
        case TYPES:
        case SCALED:
          if (v == b.prev) {
            b.pending++;
          } else {
            CountTypeRepeats(b);
            b.hist[0][v]++;
            b.prev = v;
          }
          break;
        case COLOURS:
          b.hist[p.colour_context][v >> 4]++;
          b.hist[16][v & 15]++;
          p.colour_context = v >> 4;
          break;
        case MASKS:
          b.hist[0][v & 15]++;
          b.hist[0][v >> 4]++;
          break;
        case MX:
        case MY: {
          int s = (int16_t)v;
          b.hist[0][s < 0 ? -s : s]++;
          break;
        }
        case RUNS:
          b.hist[0][v & 15]++;
          break;
        default:
          break;
      }
    }
  }
  // Read before the finish, which flushes the partial word; only these bits are copied.
  const uint64_t bits = o.w.total;
  ZuvoBitWriterFinish(&o.w);  // the last partial word into the buffer
  ZuvoCopyBits(&p.data, o.data, bits);
}

// True when the block's values keep every open chunk within its bundle's limit and its own bits
// fit its buffer. Example, width 64: COLOURS has limit 1023, so with 1000 values open a raw
// block's 64 colours do not fit.
bool Fits(const Plane &p, const BlockOut &o) {
  for (int k = 0; k < NB; k++)
    if (p.b[k].count - p.b[k].open_begin + o.n[k] > p.b[k].limit) return false;
  return !o.w.overflow;
}

// Codes one 8x8 block of the given type from src (pred: the displaced reference, for the
// inter types).  rebuilt receives the pixels a decoder makes.
void CodeBlock(int type, uint32_t param, const uint8_t *src, const uint8_t *pred, int mx, int my, BlockOut &o,
               uint8_t *rebuilt) {
  switch (type) {
    case ZUVO_BLOCK_MOTION:
      memcpy(rebuilt, pred, 64);
      o.Put(MX, mx);
      o.Put(MY, my);
      break;
    case ZUVO_BLOCK_RUN: {
      // param holds the scan in bits 8–11 and the partition value in its low byte; the block is
      // partitioned in scan order and the result put back in pixel order for rebuilt.
      int s = (param >> 8) & 15, t = param & 255;
      uint8_t v[64], part[64];
      for (int i = 0; i < 64; i++) v[i] = src[ZuvoRunScan[s][i]];
      ZuvoRunPartition(part, v, t);
      for (int i = 0; i < 64; i++) rebuilt[ZuvoRunScan[s][i]] = part[i];
      ZuvoPutBits(&o.w, (uint32_t)s, 4);
      int i = 0;
      // Splits the scanned values into segments of at most 16: a run of 2 or more equal values
      // gives one colour and flag 1, a stretch where each value differs from the next gives all
      // its colours and flag 0; each segment's length less one, 0–15, goes to RUNS. Example: 64
      // equal values give four runs of 16, each coded as 15.
      while (i < 63) {
        int j;
        if (part[i] == part[i + 1]) {
          j = i + 1;
          while (j < 64 && j - i < 16 && part[j] == part[i]) j++;
          o.Put(COLOURS, part[i]);
          ZuvoPutBit(&o.w, 1);
        } else {
          j = i;
          while (j < 63 && j - i < 16 && part[j] != part[j + 1]) j++;
          // A literal stretch reaching index 63 takes the last value too; example: i = 60 with
          // values 60–63 all differing ends at j = 64, length 4.
          if (j == 63 && j - i < 16) j = 64;
          for (int k = i; k < j; k++) o.Put(COLOURS, part[k]);
          ZuvoPutBit(&o.w, 0);
        }
        o.Put(RUNS, j - i - 1);
        i = j;
      }
      // Ending at exactly 63 leaves the last value out of every segment, so it is sent as a lone
      // colour with no run entry.
      if (i == 63) o.Put(COLOURS, part[63]);
      break;
    }
    case ZUVO_BLOCK_RESIDUE: {
      int8_t residue[64];
      ZuvoBlockResidue(residue, pred, src);
      uint8_t code[1024];
      ZuvoBitWriter cw;
      ZuvoBitWriterInit(&cw, code, sizeof code);
      if (!ZuvoWriteResidue(residue, &cw)) {  // nothing to add: a motion block does the same
        CodeBlock(ZUVO_BLOCK_MOTION, 0, src, pred, mx, my, o, rebuilt);
        return;
      }
      size_t size = ZuvoBitWriterFinish(&cw);
      // The residue is coded once into a scratch buffer and read back with k, so rebuilt holds
      // pred plus the decoded residue (wrapping mod 256); only the bits the read used are copied,
      // after k's 7 bits.
      uint32_t k = param & 127;
      int8_t back[64];
      uint32_t used = ZuvoReadResidue(code, (uint32_t)size, k, back);
      for (int i = 0; i < 64; i++) rebuilt[i] = (uint8_t)(pred[i] + (uint8_t)back[i]);
      ZuvoPutBits(&o.w, k, 7);
      ZuvoCopyBits(&o.w, code, used);
      o.Put(MX, mx);
      o.Put(MY, my);
      break;
    }
    case ZUVO_BLOCK_INTRA: {
      // q is the low 4 bits of param; the block is rebuilt from the quantized coefficients, so
      // rebuilt matches what the inverse transform gives, not the source.
      unsigned q = param & 15;
      int32_t coef[64];
      int16_t quant[64];
      ZuvoForwardDCT(src, coef);
      ZuvoQuantize(q, coef, quant);
      ZuvoIdctDspGet(ZuvoCpuFlags())->put(quant, ZuvoIntraDequant(q), rebuilt, 8);
      o.Put(IDC, quant[0]);
      ZuvoWriteDctCoefficients(quant, &o.w);
      ZuvoPutBits(&o.w, q, 4);
      break;
    }
    case ZUVO_BLOCK_FILL:
      memset(rebuilt, (int)(param & 255), 64);
      o.Put(COLOURS, (int)(param & 255));
      break;
    case ZUVO_BLOCK_RESIDUE_DCT: {
      unsigned q = param & 15;
      int8_t residue[64];
      int32_t coef[64];
      int16_t quant[64];
      ZuvoBlockResidue(residue, pred, src);
      ZuvoForwardDCTResidue(residue, coef);
      ZuvoQuantizeResidue(q, coef, quant);
      // The DC is clamped before both the rebuild and the RDC value, so the two agree.
      quant[0] = ZuvoClampResidueDC(quant[0]);
      ZuvoIdctDspGet(ZuvoCpuFlags())->add(quant, ZuvoResidueDequant(q), rebuilt, 8, pred, 8);
      o.Put(MX, mx);
      o.Put(MY, my);
      o.Put(RDC, (uint16_t)quant[0]);
      ZuvoWriteDctCoefficients(quant, &o.w);
      ZuvoPutBits(&o.w, q, 4);
      break;
    }
    case ZUVO_BLOCK_TWO_COLOUR: {
      int high = (param >> 8) & 255, low = param & 255;
      ZuvoTwoColourBuild(rebuilt, src, low, high);
      int lows = 0;
      // lows counts pixels strictly nearer low, ties going to high; low comes first when at least
      // 32 pixels are nearer it, and each row's mask sets bit c for each pixel whose colour is not
      // the first. Example: 40 pixels nearer low put low first and mark the other 24.
      for (int i = 0; i < 64; i++) lows += std::abs(low - (int)src[i]) < std::abs(high - (int)src[i]);
      bool low_first = lows > 31;
      o.Put(COLOURS, low_first ? low : high);
      o.Put(COLOURS, low_first ? high : low);
      for (int r = 0; r < 8; r++) {
        int m = 0;
        for (int c = 0; c < 8; c++) {
          bool is_low = std::abs(low - (int)src[8 * r + c]) < std::abs(high - (int)src[8 * r + c]);
          if (is_low != low_first) m |= 1 << c;
        }
        o.Put(MASKS, m);
      }
      break;
    }
    case ZUVO_BLOCK_RAW:
    default:
      memcpy(rebuilt, src, 64);
      for (int i = 0; i < 64; i++) o.Put(COLOURS, src[i]);
      break;
  }
}

// Second pass writers.
void PutSym(ZuvoBitWriter *w, const Bundle &b, int slot, unsigned s) { ZuvoPutBits(w, b.code[slot][s], b.len[slot][s]); }

// The inverse of the counting in CountTypeRepeats: n repeats of prev as escape symbols 12–15, then
// literal prev symbols.
void WriteRepeats(ZuvoBitWriter *w, const Bundle &b, unsigned prev, uint32_t n) {
  while (n) {
    if (n > 32) { PutSym(w, b, 0, 15); n -= 32; }
    else if (n >= 13) { PutSym(w, b, 0, 14); n -= 12; }
    else if (n >= 9) { PutSym(w, b, 0, 13); n -= 8; }
    else if (n >= 5) { PutSym(w, b, 0, 12); n -= 4; }
    else { while (n--) PutSym(w, b, 0, prev); n = 0; }
  }
}

// Writes a chunk's count in count_bits bits, then its values. Types, scaled types, runs and motion
// send a flag and four zero bits when all are 0. COLOURS sends one value when all are equal, its
// nibbles coded through the shared colour_context. IDC and RDC send the first value raw, then
// groups of 8 deltas from the previous value, each group with a 4-bit width.
void WriteChunk(ZuvoBitWriter *w, Bundle &b, int kind, const Chunk &c, uint32_t *colour_context) {
  uint64_t before = w->total;
  uint32_t n = c.end - c.begin;
  ZuvoPutBits(w, n, b.count_bits);
  const uint16_t *v = b.values + c.begin;
  if (n) {
    bool zeros = true, equal = true;
    for (uint32_t i = 0; i < n; i++) {
      zeros &= v[i] == 0;
      equal &= v[i] == v[0];
    }
    switch (kind) {
      case TYPES:
      case SCALED:
      case RUNS:
      case MX:
      case MY:
        if (zeros) {
          ZuvoPutBit(w, 1);
          ZuvoPutBits(w, 0, 4);
          break;
        }
        ZuvoPutBit(w, 0);
        // Type symbols are repeat-coded afresh per chunk, with prev starting at 0.
        if (kind == TYPES || kind == SCALED) {
          unsigned prev = 0;
          uint32_t pending = 0;
          for (uint32_t i = 0; i < n; i++) {
            if (v[i] == prev) {
              pending++;
              continue;
            }
            WriteRepeats(w, b, prev, pending);
            pending = 0;
            PutSym(w, b, 0, v[i]);
            prev = v[i];
          }
          WriteRepeats(w, b, prev, pending);
        } else if (kind == RUNS) {
          for (uint32_t i = 0; i < n; i++) PutSym(w, b, 0, v[i] & 15);
        } else {
          // Motion: a magnitude symbol, then a sign bit only for a non-zero value.
          for (uint32_t i = 0; i < n; i++) {
            int s = (int16_t)v[i];
            PutSym(w, b, 0, (unsigned)(s < 0 ? -s : s));
            if (s) ZuvoPutBit(w, s < 0);
          }
        }
        break;
      case COLOURS: {
        ZuvoPutBit(w, equal);
        uint32_t m = equal ? 1 : n;
        for (uint32_t i = 0; i < m; i++) {
          unsigned h = v[i] >> 4, l = v[i] & 15;
          PutSym(w, b, (int)*colour_context, h);
          PutSym(w, b, 16, l);
          *colour_context = h;
        }
        break;
      }
      case MASKS:
        for (uint32_t i = 0; i < n; i++) {
          PutSym(w, b, 0, v[i] & 15);
          PutSym(w, b, 0, v[i] >> 4);
        }
        break;
      case IDC:
      case RDC: {
        int16_t prev = (int16_t)v[0];
        if (kind == IDC) {
          ZuvoPutBits(w, (uint32_t)prev & 0x7FF, 11);
        } else {
          uint32_t m = (uint32_t)(prev < 0 ? -prev : prev);
          ZuvoPutBits(w, m & 0x3FF, 10);
          if (m) ZuvoPutBit(w, prev < 0);
        }
        // Example: deltas 3, -5, 0 have width BitLength(5) = 3, so 3 goes out in 4 bits, then 011,
        // then 101 with sign 1, then 000 with no sign.
        for (uint32_t g = 1; g < n; g += 8) {
          uint32_t end = std::min(n, g + 8);
          int16_t d[8];
          uint32_t width = 0;
          int16_t p = prev;
          for (uint32_t i = g; i < end; i++) {
            // The delta wraps in 16 bits and is read back as signed.
            d[i - g] = (int16_t)(uint16_t)(v[i] - (uint16_t)p);
            p = (int16_t)v[i];
            width = std::max(width, BitLength((uint32_t)std::abs((int)d[i - g])));
          }
          ZuvoPutBits(w, width, 4);
          if (width)
            for (uint32_t i = g; i < end; i++) {
              int m = std::abs((int)d[i - g]);
              ZuvoPutBits(w, (uint32_t)m, width);
              if (m) ZuvoPutBit(w, d[i - g] < 0);
            }
          prev = p;
        }
        break;
      }
    }
  }
  // The whole chunk, count field included, goes into the bits reported to the cost model.
  b.bits += w->total - before;
}

// Ends the open chunk at the current count, recording the row where it began, and opens the next
// one at next_row.
void CloseChunk(Bundle &b, uint32_t next_row) {
  b.chunks[b.nchunks++] = Chunk{b.open_begin, b.count, b.open_row};
  b.open_begin = b.count;
  b.open_row = next_row;
}

// Shifts the tracker's four-entry history one back and puts the newest bits and units at index 0,
// the bits cut to 32 bits.
void Report(ZuvoCostTracker *t, uint64_t bits, uint32_t units) {
  for (int i = 3; i > 0; i--) {
    t->bits[i] = t->bits[i - 1];
    t->units[i] = t->units[i - 1];
  }
  t->bits[0] = (uint32_t)bits;
  t->units[0] = units;
}

// Carves every array from the arena in the order and sizes that ZuvoEncodePlaneScratch adds up.
size_t Layout(Arena &a, Plane *p, uint32_t width, uint32_t height) {
  const uint32_t blocks = (width / 8) * (height / 8), rows = height / 8;
  uint32_t r[NB];
  Limits(width, r);
  for (int k = 0; k < NB; k++) {
    Bundle &b = p->b[k];
    memset(&b, 0, sizeof b);
    // One value slot more than the most the plane's blocks can put out.
    b.capacity = kPerBlock[k] * blocks + 1;
    b.values = a.Take<uint16_t>(b.capacity);
    b.chunks = a.Take<Chunk>(rows + 2);
    b.row_end = a.Take<uint32_t>(rows + 1);
    // A chunk is closed once it reaches 512 values at a row end, so an open chunk holds at most
    // 511 values plus one row's; count_bits is the width of that limit, at most 15. Example, width
    // 64 COLOURS: 512 + 511 = 1023, 10 bits.
    b.limit = r[k] + 511;
    b.count_bits = std::min<uint32_t>(15, BitLength(b.limit));
  }
  p->row_data = a.Take<uint64_t>(rows + 1);
  size_t data_bytes = (size_t)blocks * kBlockData + 64;
  uint8_t *data = a.Take<uint8_t>(data_bytes);
  // A failed Take leaves data null and the writer then gets no room; arena.ok is checked after
  // Layout.
  ZuvoBitWriterInit(&p->data, data, data ? data_bytes : 0);
  p->rows = rows;
  p->columns = width / 8;
  p->colour_context = 0;
  return data_bytes;
}

}  // namespace

extern "C" {

// Fills out's 64 bytes from the area at plane through the SAD routines picked for the CPU flags.
void ZuvoHalveArea(const uint8_t *plane, uint32_t pitch, uint8_t out[64]) {
  ZuvoSadDspGet(ZuvoCpuFlags())->halve(plane, pitch, out);
}

// Each pixel of the 8x8 block fills a 2x2 square of the 16x16 area; example: area row 3, column 5
// takes block[8 * 1 + 2].
void ZuvoDoubleBlock(const uint8_t block[64], uint8_t *area, uint32_t pitch) {
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) area[(size_t)i * pitch + j] = block[8 * (i / 2) + j / 2];
}

// Adds up Layout's takes in 64 bits, each rounded to 32 bytes as Arena::Take does (2-byte values,
// Chunk entries, 4-byte row ends, 8-byte row offsets), plus 64 bytes over; a smaller scratch makes
// ZuvoEncodePlane return 0.
size_t ZuvoEncodePlaneScratch(uint32_t width, uint32_t height) {
  const uint64_t blocks = (uint64_t)(width / 8) * (height / 8), rows = height / 8;
  uint64_t total = 0;
  for (int k = 0; k < NB; k++)
    total += ((kPerBlock[k] * blocks + 1) * 2 + 31) / 32 * 32 + ((rows + 2) * sizeof(Chunk) + 31) / 32 * 32 +
             ((rows + 1) * 4 + 31) / 32 * 32;
  total += ((rows + 1) * 8 + 31) / 32 * 32 + (blocks * kBlockData + 64 + 31) / 32 * 32 + 64;
  return (size_t)total;
}

// Returns the bytes written to out, or 0 for dimensions not multiples of 8 or not codable, too
// little scratch, or a data stream or output that overflows. Rewrites records' chosen_type to what
// was really coded, fills new_reference with the rebuilt plane and updates the model's trackers.
size_t ZuvoEncodePlane(uint8_t *out, size_t out_capacity, uint8_t *scratch, size_t scratch_size,
                       ZuvoBlockInfo *records, const uint8_t *old_reference, uint32_t width, uint32_t height,
                       ZuvoCostModel *model, const uint8_t *source, uint8_t *new_reference) {
  if (!width || !height || width % 8 || height % 8 || !ZuvoPlaneWidthCodable(width)) return 0;
  Arena arena{scratch, scratch_size};
  Plane p;
  Layout(arena, &p, width, height);
  if (!arena.ok) return 0;
  const uint32_t W = width, columns = p.columns;
  BlockOut o;

  // First pass.
  for (uint32_t r = 0; r < p.rows; r++) {
    // Row r's block data spans bits row_data[r] to row_data[r + 1] of the data stream.
    p.row_data[r] = p.data.total;
    for (uint32_t c = 0; c < columns; c++) {
      ZuvoBlockInfo &info = records[r * columns + c];
      const uint32_t x = 8 * c, y = 8 * r;
      const uint8_t *src_at = source + (size_t)y * W + x;
      uint8_t *dst_at = new_reference + (size_t)y * W + x;
      int type = (int)info.chosen_type;
      o.Reset();
      // A scaled area is coded at its top-left record, the halved block's type taken from the
      // right neighbour's chosen_type; it is coded on an even row that has a row below and a
      // non-scaled neighbour, and otherwise only a SCALED type value goes out.
      if (type == ZUVO_BLOCK_SCALED && c + 1 < columns) {
        ZuvoBlockInfo &right = records[r * columns + c + 1];
        int sub = (int)right.chosen_type;
        bool top = (r & 1) == 0 && r + 1 < p.rows && sub != ZUVO_BLOCK_SCALED;
        // Only types that need no prediction, as the halved block is coded with a null pred.
        bool codable = sub == ZUVO_BLOCK_RUN || sub == ZUVO_BLOCK_INTRA || sub == ZUVO_BLOCK_FILL ||
                       sub == ZUVO_BLOCK_TWO_COLOUR || sub == ZUVO_BLOCK_RAW;
        if (!top) {
          o.Put(TYPES, ZUVO_BLOCK_SCALED);  // bottom row of the area: already rebuilt
        } else if (codable) {
          uint8_t half[64], rebuilt[64];
          ZuvoHalveArea(src_at, W, half);
          o.Put(TYPES, ZUVO_BLOCK_SCALED);
          o.Put(SCALED, sub);
          CodeBlock(sub, info.chosen_parameter, half, nullptr, 0, 0, o, rebuilt);
          if (!Fits(p, o)) {
            o.Reset();
            // The mean of the four centre pixels (rows 3–4, columns 3–4) is the fill colour; the
            // neighbour's record is set to fill to match.
            int m = (half[27] + half[28] + half[35] + half[36]) / 4;
            o.Put(TYPES, ZUVO_BLOCK_SCALED);
            o.Put(SCALED, ZUVO_BLOCK_FILL);
            CodeBlock(ZUVO_BLOCK_FILL, (uint32_t)m, half, nullptr, 0, 0, o, rebuilt);
            right.chosen_type = ZUVO_BLOCK_FILL;
          }
          ZuvoDoubleBlock(rebuilt, dst_at, W);
        } else {
          // Nothing a scaled block can carry: the area's four blocks are coded as raw blocks.
          type = ZUVO_BLOCK_RAW;
          // All four records become raw, so the row below does not take them for a scaled area's
          // bottom.
          info.chosen_type = ZUVO_BLOCK_RAW;
          right.chosen_type = ZUVO_BLOCK_RAW;
          if (r + 1 < p.rows) {
            records[(r + 1) * columns + c].chosen_type = ZUVO_BLOCK_RAW;
            records[(r + 1) * columns + c + 1].chosen_type = ZUVO_BLOCK_RAW;
          }
        }
        if (type == ZUVO_BLOCK_SCALED) {
          Commit(p, o);
          // One commit covers both columns; c++ skips the neighbour.
          c++;
          continue;
        }
        o.Reset();
      } else if (type == ZUVO_BLOCK_SCALED) {
        // A scaled type in the last column has no neighbour to carry its sub-type.
        type = ZUVO_BLOCK_RAW;
      }

      // A skip copies the co-located block of the old reference; without one it is coded raw.
      if (type == ZUVO_BLOCK_SKIP) {
        if (old_reference) {
          for (int k = 0; k < 8; k++) memcpy(dst_at + (size_t)k * W, old_reference + (size_t)(y + k) * W + x, 8);
          o.Put(TYPES, ZUVO_BLOCK_SKIP);
          Commit(p, o);
          continue;
        }
        type = ZUVO_BLOCK_RAW;
      }
      uint8_t src[64], pred[64], rebuilt[64];
      ZuvoLoadBlock(src, src_at, W);
      int mx = info.motion_x, my = info.motion_y;
      bool inter = type == ZUVO_BLOCK_MOTION || type == ZUVO_BLOCK_RESIDUE || type == ZUVO_BLOCK_RESIDUE_DCT;
      if (inter) {
        int px = (int)x + mx, py = (int)y + my;
        // Example: x = 56, mx = 3, W = 64 gives px + 8 = 67, past the edge, so the block is coded
        // raw.
        if (!old_reference || px < 0 || py < 0 || px + 8 > (int)W || py + 8 > (int)height) {
          type = ZUVO_BLOCK_RAW;  // a vector that leaves the plane is never written
          inter = false;
        } else {
          ZuvoLoadBlock(pred, old_reference + (size_t)py * W + px, W);
        }
      }
      // Any type value outside MOTION to RAW is coded raw.
      if (type < ZUVO_BLOCK_MOTION || type > ZUVO_BLOCK_RAW) type = ZUVO_BLOCK_RAW;
      // Keep every chunk within its count: fall back to blocks that take fewer values.
      static const int fallback[3] = {-1, ZUVO_BLOCK_RAW, ZUVO_BLOCK_FILL};
      // Attempt 0 is the chosen type and parameter, 1 is raw, 2 is fill with the mean of the four
      // centre pixels, taken even if it does not fit; the record keeps the type really written.
      for (int attempt = 0; attempt < 3; attempt++) {
        int t = attempt ? fallback[attempt] : type;
        uint32_t param = attempt ? (uint32_t)((src[27] + src[28] + src[35] + src[36]) / 4) : info.chosen_parameter;
        o.Reset();
        o.Put(TYPES, t);
        CodeBlock(t, param, src, inter ? pred : nullptr, mx, my, o, rebuilt);
        if (Fits(p, o) || attempt == 2) {
          info.chosen_type = (uint32_t)t;
          break;
        }
      }
      ZuvoStoreBlock(dst_at, W, rebuilt);
      Commit(p, o);
    }
    // Row end: count pending type repeats, close chunks of 512 values or more.
    CountTypeRepeats(p.b[TYPES]);
    CountTypeRepeats(p.b[SCALED]);
    for (int k = 0; k < NB; k++) {
      p.b[k].row_end[r] = p.b[k].count;
      // Example: 600 values open at the end of row 3 close a chunk; the next chunk opens with row
      // 4.
      if (p.b[k].count - p.b[k].open_begin >= 512) CloseChunk(p.b[k], r + 1);
    }
  }
  // Closes the last row's data span.
  p.row_data[p.rows] = p.data.total;
  ZuvoBitWriterFinish(&p.data);
  if (p.data.overflow) return 0;
  for (int k = 0; k < NB; k++) {
    Bundle &b = p.b[k];
    // The last open chunk is closed with row set to rows.
    if (b.count > b.open_begin) CloseChunk(b, p.rows);
  }

  ZuvoBitWriter w;
  ZuvoBitWriterInit(&w, out, out_capacity);
  // Code tables: block types, scaled types, 16 colour contexts, colour low nibble, masks,
  // motion x, motion y, run lengths.
  // (The descriptions are not counted in the bundles' bits reported to the cost model.)
  {
    Bundle &t = p.b[TYPES], &s = p.b[SCALED], &col = p.b[COLOURS];
    // Each call writes a table's description into the output and fills len and code from its
    // histogram; IDC and RDC have no tables.
    ZuvoChooseCodeTable(&w, t.hist[0], t.len[0], t.code[0]);
    ZuvoChooseCodeTable(&w, s.hist[0], s.len[0], s.code[0]);
    for (int h = 0; h < 17; h++) ZuvoChooseCodeTable(&w, col.hist[h], col.len[h], col.code[h]);
    for (int k : {MASKS, MX, MY, RUNS}) ZuvoChooseCodeTable(&w, p.b[k].hist[0], p.b[k].len[0], p.b[k].code[0]);
  }
  // Second pass: a bundle writes its next chunk at the start of a row when its last chunk is
  // used up, or one chunk of count 0 when it has no values left.
  uint32_t next_chunk[NB] = {}, chunk_end[NB] = {};
  bool finished[NB] = {};
  uint32_t colour_context = 0;
  for (uint32_t r = 0; r < p.rows; r++) {
    // taken is the values used by earlier rows; when it equals chunk_end the current chunk is used
    // up and the next goes out before this row's data. Example: a chunk closed at the end of row 3
    // ends at row_end[3], so the next follows at row 4.
    for (int k = 0; k < NB; k++) {
      Bundle &b = p.b[k];
      const uint32_t taken = r ? b.row_end[r - 1] : 0;
      if (finished[k] || taken != chunk_end[k]) continue;
      if (next_chunk[k] < b.nchunks) {
        const Chunk &c = b.chunks[next_chunk[k]++];
        WriteChunk(&w, b, k, c, &colour_context);
        chunk_end[k] = c.end;
      } else {
        // An empty chunk, written once, marks the bundle as having no values left.
        WriteChunk(&w, b, k, Chunk{b.count, b.count, r}, &colour_context);
        finished[k] = true;
      }
    }
    const uint64_t from = p.row_data[r], to = p.row_data[r + 1];
    // Copy this row's block data out of the data stream (bit offsets need not be aligned).
    uint64_t i = from;
    while (i < to) {
      // Pieces of at most 24 - (i & 7) bits keep the shifted piece inside the 32-bit word built
      // from 4 bytes; example: i = 13 starts at bit 5 of byte 1 and takes up to 19 bits. The
      // capacity test keeps the read within the data buffer.
      uint32_t n = (uint32_t)std::min<uint64_t>(to - i, 24 - (i & 7));
      uint32_t word = 0;
      uint64_t byte = i >> 3;
      for (int k = 0; k < 4 && byte + k < p.data.capacity; k++) word |= (uint32_t)p.data.data[byte + k] << (8 * k);
      ZuvoPutBits(&w, (word >> (i & 7)) & ((1u << n) - 1u), n);
      i += n;
    }
  }
  size_t bytes = ZuvoBitWriterFinish(&w);
  if (w.overflow) return 0;

  // What the values really cost, for the next frame's model.
  const uint32_t n_types = p.b[TYPES].count, n_scaled = p.b[SCALED].count;
  // Trackers are fed only with more than 10 values; units is the count plus one.
  if (n_types > 10) Report(ZuvoTracker(model, 0), p.b[TYPES].bits, n_types + 1);
  if (n_scaled > 10) Report(ZuvoTracker(model, 1), p.b[SCALED].bits, n_scaled + 1);
  if (p.b[IDC].count > 10) Report(ZuvoTracker(model, 5), p.b[IDC].bits, p.b[IDC].count + 1);
  if (p.b[RDC].count > 10) Report(ZuvoTracker(model, 6), p.b[RDC].bits, p.b[RDC].count + 1);
  if (p.b[RUNS].count > 10) Report(ZuvoTracker(model, 7), p.b[RUNS].bits, p.b[RUNS].count + 1);
  if (p.b[COLOURS].count > 10) {
    // The colour cost keeps only the latest frame, not a history.
    model->colour.bits = (uint32_t)p.b[COLOURS].bits;
    model->colour.count = p.b[COLOURS].count + 1;
  }
  // Eight masks a block, so units count blocks.
  if (p.b[MASKS].count / 8 > 10) Report(ZuvoTracker(model, 3), p.b[MASKS].bits, p.b[MASKS].count / 8 + 1);
  {
    ZuvoCostTracker *t = ZuvoTracker(model, 4);
    // Motion x and y share one tracker. With both, or only x, the sum of their bits is reported,
    // the tracker's newest bits standing in for y when y has too few values. With only y, y's bits
    // overwrite the newest entry without a shift.
    const bool x = p.b[MX].count > 10, y = p.b[MY].count > 10;
    uint64_t bits = (y ? p.b[MY].bits : t->bits[0]) + (x ? p.b[MX].bits : 0);
    if (x) Report(t, bits, p.b[MX].count + 1);
    else if (y) t->bits[0] = (uint32_t)bits;
  }
  return bytes;
}

}  // extern "C"
