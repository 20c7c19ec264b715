/* Sound encoder: quantisation, group widths, run merging and the coefficient writer. */
#include <cmath>
#include <cstring>

#include "compressor/zuvo_soundenc_internal.h"
#include "decoder/zuvo_sound_tables.h"

using namespace zuvo_sound;

// Packs the sign at bit 28, a 23-bit mantissa from bit 5 and the bit length of round(|x|) in bits
// 0..4; for x = 3.0 the exponent is 2 and the mantissa 3 x 2^21.
extern "C" uint32_t ZuvoPackFloat29(float x) {
  float ax = std::fabs(x);
  // A NaN fails the comparison and is limited too.
  if (!(ax < 8388607.0f)) ax = 8388607.0f; /* keep the exponent within the format */
  double b = std::nearbyint(double(ax));
  uint32_t bi = uint32_t(b), exponent = 0;
  while (exponent < 32 && (bi >> exponent) != 0) exponent++;
  double mant = std::nearbyint(std::ldexp(double(ax), int(23 - exponent)));
  uint32_t mi = uint32_t(mant);
  if (mi > 0x7FFFFFu) mi = 0x7FFFFFu;
  return exponent + 32u * mi + (x < 0.0f ? (1u << 28) : 0u);
}

namespace {

/* v = round(c / step), halves away from zero, limited; 0 below the hearing floor. */
void ZuvoQuantizeSound(const ZuvoSoundEncoder *enc, const float *c, const uint32_t *q, int16_t *v) {
  const uint32_t e = enc->transform_length, B = enc->band_count;
  const uint32_t *E = enc->band_starts;
  const float *steps = Steps();
  for (uint32_t b = 0; b < B; b++) {
    float inverse = 1.0f / steps[q[b]];
    // Bin j holds coefficients 2j and 2j+1; coefficients 0 and 1 are skipped, so band 0 starts at
    // 2.
    uint32_t from = 2 * E[b] < 2 ? 2 : 2 * E[b], to = 2 * E[b + 1];
    for (uint32_t k = from; k < to && k < e; k++) {
      if (double(c[k]) * c[k] < enc->floor_power[k]) {
        v[k] = 0;
        continue;
      }
      double r = std::round(double(c[k] * inverse));
      // Limited to ±32767, so bit_length of a magnitude is at most 15 and fits the 4-bit width
      // field.
      v[k] = int16_t(r > 32767.0 ? 32767 : r < -32767.0 ? -32767 : r);
    }
  }
}

inline uint32_t bit_length(uint32_t x) {
  uint32_t n = 0;
  while (x) {
    n++;
    x >>= 1;
  }
  return n;
}

/* Widths of the groups of 8 values from coefficient 2 on. */
uint32_t ZuvoGroupWidths(const int16_t *v, uint32_t e, uint8_t *widths) {
  uint32_t g = 0;
  // The last group is short when e - 2 is not a multiple of 8: e = 256 gives 31 groups of 8 and
  // one of 6.
  for (uint32_t k = 2; k < e; k += 8, g++) {
    uint32_t mx = 0;
    for (uint32_t i = k; i < k + 8 && i < e; i++) {
      uint32_t a = uint32_t(v[i] < 0 ? -v[i] : v[i]);
      if (a > mx) mx = a;
    }
    widths[g] = uint8_t(bit_length(mx));
  }
  return g;
}

void ZuvoWriteCoefficients(const int16_t *v, uint32_t e, const ZuvoGroupEntry *entries, uint32_t count,
                           ZuvoSoundBitWriter &bw) {
  uint32_t k = 2;
  for (uint32_t i = 0; i < count; i++) {
    const ZuvoGroupEntry &en = entries[i];
    // A run entry writes 1 and its 4-bit run index (5 bits); a single group writes one 0 bit.
    if (en.run_index >= 0)
      bw.put(1u | (uint32_t(en.run_index) << 1), 5);
    else
      bw.put(0, 1);
    bw.put(en.width, 4);
    uint32_t len = en.run_index >= 0 ? 8 * kRunLengths[en.run_index] : 8;
    uint32_t end = e - k < len ? e : k + len;
    if (en.width != 0) {
      for (uint32_t j = k; j < end; j++) {
        int32_t x = v[j];
        uint32_t a = uint32_t(x < 0 ? -x : x);
        // Fields go in from the low bit, so the magnitude precedes the sign and a zero spends no
        // sign bit: at width 3, -5 is 13 in 4 bits.
        if (a == 0)
          bw.put(0, en.width);
        else
          bw.put(a | (x < 0 ? 1u << en.width : 0u), en.width + 1);
      }
    }
    k = end;
  }
}

}  // namespace

uint32_t ZuvoMergeGroupRuns(const uint8_t *widths, uint32_t count, ZuvoGroupEntry *entries) {
  uint32_t n = 0, g = 0;
  while (g < count) {
    const uint32_t w = widths[g], remaining = count - g;
    int32_t index = -1;
    uint32_t equal = 1; /* groups from g on known to have width w */
    // Tries run lengths in table order and keeps the last one whose groups all share width w.
    for (int32_t i = 0; i < 16; i++) {
      uint32_t len = kRunLengths[i] < remaining ? kRunLengths[i] : remaining;
      while (equal < len && widths[g + equal] == w) equal++;
      if (equal < len) break;
      index = i;
      if (len == remaining) break; /* the entry reaches the last group */
    }
    // Without a run the entry covers one group; a run is cut at the last group, as the writer cuts
    // it at e.
    uint32_t covered = index < 0 ? 1 : kRunLengths[index] < remaining ? kRunLengths[index] : remaining;
    entries[n++] = ZuvoGroupEntry{index, w, covered};
    g += covered;
  }
  return n;
}

void ZuvoCodeCoefficients(const ZuvoSoundEncoder *enc, const float *c, const uint32_t *q, ZuvoSoundBitWriter &bw) {
  const uint32_t e = enc->transform_length;
  int16_t v[kMaxTransform];
  uint8_t widths[kMaxTransform / 8 + 1];
  ZuvoGroupEntry entries[kMaxTransform / 8 + 1];
  ZuvoQuantizeSound(enc, c, q, v);
  uint32_t groups = ZuvoGroupWidths(v, e, widths);
  uint32_t count = ZuvoMergeGroupRuns(widths, groups, entries);
  ZuvoWriteCoefficients(v, e, entries, count, bw);
}
