// Run coding of a block: scan choice, partition into runs of bounded spread, run rate.
#include <string.h>

#include <algorithm>

#include "compressor/zuvo_candidates.h"

extern "C" {

void ZuvoSortBytes(uint8_t *bytes, int n) {
  if (n <= 24) {  // insertion sort for the short runs
    for (int i = 1; i < n; i++) {
      uint8_t v = bytes[i];
      int j = i;
      for (; j > 0 && bytes[j - 1] > v; j--) bytes[j] = bytes[j - 1];
      bytes[j] = v;
    }
    return;
  }
  uint32_t hist[256] = {};
  for (int i = 0; i < n; i++) hist[bytes[i]]++;
  int k = 0;
  for (int v = 0; v < 256; v++)
    for (uint32_t c = hist[v]; c; c--) bytes[k++] = (uint8_t)v;
}

int ZuvoBestRunScan(const uint8_t *block) {
  int best = 0;
  uint32_t best_score = UINT32_MAX;
  for (int s = 0; s < 16; s++) {
    const uint8_t *scan = ZuvoRunScan[s];
    uint32_t score = 1;
    for (int k = 1; k < 64; k++) {
      int d = (int)block[scan[k]] - (int)block[scan[k - 1]];
      if (d) score += (uint32_t)(d < 0 ? -d : d) + 1;
    }
    if (score < best_score) {
      best_score = score;
      best = s;
    }
  }
  return best;
}

int ZuvoRunPartition(uint8_t *out, const uint8_t *v, int threshold, ZuvoRunCache *cache) {
  int next = 256;
  int p = 0;
  while (p < 64) {
    int lo = v[p], hi = v[p], len = 1;
    while (len < 16 && p + len < 64) {
      int x = v[p + len];
      int nlo = std::min(lo, x), nhi = std::max(hi, x);
      if (nhi - nlo > threshold) {
        if (nhi - nlo < next) next = nhi - nlo;
        break;
      }
      lo = nlo;
      hi = nhi;
      len++;
    }
    uint8_t median;
    if (cache && cache->length[p] == len) {
      median = cache->median[p];
    } else {
      uint8_t tmp[16];
      memcpy(tmp, v + p, (size_t)len);
      ZuvoSortBytes(tmp, len);
      median = (len & 1) ? tmp[len / 2] : (uint8_t)((tmp[len / 2 - 1] + tmp[len / 2]) / 2);
      if (cache) {
        cache->length[p] = (uint8_t)len;
        cache->median[p] = median;
      }
    }
    memset(out + p, median, (size_t)len);
    p += len;
  }
  return next;
}

int32_t ZuvoRunRate(uint32_t colour_cost, const uint8_t *v, uint32_t run_cost) {
  int64_t rate = 0;
  int i = 0;
  while (i < 63) {
    int j;
    if (v[i] == v[i + 1]) {
      j = i + 1;
      while (j < 64 && j - i < 16 && v[j] == v[i]) j++;
      rate += colour_cost;
    } else {
      j = i;
      while (j < 63 && j - i < 16 && v[j] != v[j + 1]) j++;
      if (j == 63 && j - i < 16) j = 64;
      rate += (int64_t)(j - i) * colour_cost;
    }
    rate += run_cost + 256;
    i = j;
  }
  if (i == 63) rate += colour_cost;
  return (int32_t)rate;
}

int ZuvoTwoColourPair(const uint8_t *s, int *low_out, int *high_out) {
  if (s[0] == s[63]) return 0;
  uint32_t best = 0x7FFFFFF;
  int last_low = -1, last_high = -1;
  for (int i = 1; i < 64; i++) {
    if (s[i] == s[i - 1]) continue;
    int low, high;
    if (i & 1) {
      low = (s[i / 2] + s[i / 2 + 1]) / 2;
      high = s[i + (63 - i) / 2];
    } else {
      int j = i + (63 - i) / 2;
      low = s[i / 2];
      high = (s[j] + s[j + 1]) / 2;
    }
    if (low == last_low && high == last_high) continue;
    last_low = low;
    last_high = high;
    uint32_t cost = 0;
    for (int k = 0; k < i; k++) cost += (uint32_t)std::abs(low - (int)s[k]);
    for (int k = i; k < 64; k++) cost += (uint32_t)std::abs(high - (int)s[k]);
    if (cost < best) {
      best = cost;
      *low_out = low;
      *high_out = high;
      if (!cost) break;
    }
  }
  return 1;
}

void ZuvoTwoColourBuild(uint8_t *out, const uint8_t *pixels, int low, int high) {
  for (int i = 0; i < 64; i++)
    out[i] = (uint8_t)(std::abs(low - (int)pixels[i]) < std::abs(high - (int)pixels[i]) ? low : high);
}

}  // extern "C"
