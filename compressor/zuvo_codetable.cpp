// Choice and description of one bundle's code table.
#include <string.h>

#include <algorithm>

#include "compressor/zuvo_planewriter.h"
#include "decoder/zuvo_codes.h"

namespace {

// The symbols in a merge order (sym) and the comparison results that describe it (bits, nbits
// used): 8 pair bits plus at most 15 per merge round, so 53 at d = 3.
struct Order {
  uint8_t sym[16];
  uint8_t bits[64];
  uint32_t nbits;
};

// Merge sort of the symbols 0..15 by key through the pair round and d merge rounds.
void MergeOrder(const uint8_t key[16], int d, Order *o) {
  // Sorts pairs, then merges runs of 2, 4 and 8 while level < d. d = 0 leaves eight sorted pairs
  // and d = 3 gives one sorted run of 16. Each comparison is logged, so that replaying the bits
  // rebuilds sym.
  o->nbits = 0;
  uint8_t cur[16];
  for (int p = 0; p < 8; p++) {
    uint8_t a = (uint8_t)(2 * p), b = (uint8_t)(2 * p + 1);
    int swap = key[b] < key[a];
    o->bits[o->nbits++] = (uint8_t)swap;
    cur[2 * p] = swap ? b : a;
    cur[2 * p + 1] = swap ? a : b;
  }
  for (int level = 0, n = 2; level < d; level++, n *= 2) {
    uint8_t next[16];
    for (int g = 0; g < 16; g += 2 * n) {
      const uint8_t *A = cur + g, *B = cur + g + n;
      int ia = 0, ib = 0, k = g;
      while (ia < n && ib < n) {
        // On equal keys it takes from B only when B has fewer values left than A, which is a fixed
        // rule that the bits can reproduce.
        int take_b = key[B[ib]] < key[A[ia]] || (key[B[ib]] == key[A[ia]] && n - ib < n - ia);
        o->bits[o->nbits++] = (uint8_t)take_b;
        next[k++] = take_b ? B[ib++] : A[ia++];
      }
      while (ia < n) next[k++] = A[ia++];
      while (ib < n) next[k++] = B[ib++];
    }
    memcpy(cur, next, 16);
  }
  memcpy(o->sym, cur, 16);
}

// The bits spent on the counts when the k-th code of table t goes to symbol sym[k].
uint64_t Coded(const uint32_t counts[16], const uint8_t sym[16], int t) {
  uint64_t s = 0;
  for (int k = 0; k < 16; k++) s += (uint64_t)counts[sym[k]] * ZuvoCodes[t][k].length;
  return s;
}

// Puts the first m symbols by rank in front, then every unlisted symbol in rising value.
void ListOrder(const uint8_t rank[16], int m, uint8_t sym[16]) {
  bool listed[16] = {};
  int k = 0;
  for (int i = 0; i < m; i++) {
    sym[k++] = rank[i];
    listed[rank[i]] = true;
  }
  for (int s = 0; s < 16; s++)
    if (!listed[s]) sym[k++] = (uint8_t)s;
}

// Each table's code lengths from the shortest.
struct TableLengths {
  // Each table's sixteen code lengths sorted from the shortest; Get builds them on its first call
  // only.
  uint8_t length[16][16];
  TableLengths() {
    for (int t = 0; t < 16; t++) {
      for (int k = 0; k < 16; k++) length[t][k] = ZuvoCodes[t][k].length;
      std::sort(length[t], length[t] + 16);
    }
  }
  static const TableLengths &Get() {
    static const TableLengths lengths;
    return lengths;
  }
};

}  // namespace

extern "C" uint64_t ZuvoChooseCodeTable(ZuvoBitWriter *w, const uint32_t counts[16], uint8_t lengths[16],
                                        uint32_t codes[16]) {
  // Insertion sort by count: with counts 3 and 9 for symbols 0 and 1 and 0 elsewhere, rank starts
  // 1, 0, 2, 3.
  uint8_t rank[16];
  for (int i = 0; i < 16; i++) rank[i] = (uint8_t)i;
  for (int i = 1; i < 16; i++) {  // stable: decreasing count, equal counts by value
    uint8_t s = rank[i];
    int j = i;
    while (j > 0 && counts[rank[j - 1]] < counts[s]) {
      rank[j] = rank[j - 1];
      j--;
    }
    rank[j] = s;
  }
  uint8_t pos_of[16];
  for (int k = 0; k < 16; k++) pos_of[rank[k]] = (uint8_t)k;
  uint64_t total = 0;
  for (int s = 0; s < 16; s++) total += counts[s];

  // Table 0 with the symbols in plain order is the start, at 4 bits per value. A later table wins
  // only when strictly cheaper.
  uint64_t best = 4 * total;
  int best_t = 0, best_list = 0, best_param = 0;
  const TableLengths &sorted = TableLengths::Get();
  for (int t = 1; t < 16; t++) {
    // No order codes the counts in fewer bits than the largest counts on the shortest codes,
    // and no description takes fewer than 7 bits: a table that cannot beat the best is passed.
    uint64_t floor = 7;
    for (int k = 0; k < 16; k++) floor += (uint64_t)counts[rank[k]] * sorted.length[t][k];
    if (floor >= best) continue;
    uint8_t key[16];
    // Symbol s takes the length that table t gives to its count rank, so a full sort by key puts
    // short codes on frequent symbols.
    for (int s = 0; s < 16; s++) key[s] = ZuvoCodes[t][pos_of[s]].length;
    uint64_t merge_cost = UINT64_MAX;
    int merge_d = 0;
    for (int d = 0; d < 4; d++) {
      Order o;
      MergeOrder(key, d, &o);
      uint64_t c = 2 + o.nbits + Coded(counts, o.sym, t);
      if (c < merge_cost) {
        merge_cost = c;
        merge_d = d;
      }
    }
    uint64_t list_cost = UINT64_MAX;
    int list_m = 1;
    for (int m = 1; m <= 8; m++) {
      uint8_t sym[16];
      ListOrder(rank, m, sym);
      uint64_t c = 3 + 4 * (uint64_t)m + Coded(counts, sym, t);
      if (c < list_cost) {
        list_cost = c;
        list_m = m;
      }
    }
    bool list = list_cost < merge_cost;
    uint64_t c = list ? list_cost : merge_cost;
    if (c < best) {
      best = c;
      best_t = t;
      best_list = list;
      best_param = list ? list_m : merge_d;
    }
  }

  // Writes what the search chose, in the order that its costs assumed: the 4-bit table, a flag,
  // then the list or the merge bits.
  uint64_t before = w->total;
  uint8_t sym[16];
  ZuvoPutBits(w, (uint32_t)best_t, 4);
  if (best_t == 0) {
    for (int s = 0; s < 16; s++) sym[s] = (uint8_t)s;
  } else if (best_list) {
    ZuvoPutBit(w, 1);
    ZuvoPutBits(w, (uint32_t)(best_param - 1), 3);
    for (int i = 0; i < best_param; i++) ZuvoPutBits(w, rank[i], 4);
    ListOrder(rank, best_param, sym);
  } else {
    ZuvoPutBit(w, 0);
    ZuvoPutBits(w, (uint32_t)best_param, 2);
    uint8_t key[16];
    for (int s = 0; s < 16; s++) key[s] = ZuvoCodes[best_t][pos_of[s]].length;
    Order o;
    MergeOrder(key, best_param, &o);
    for (uint32_t i = 0; i < o.nbits; i++) ZuvoPutBit(w, o.bits[i]);
    memcpy(sym, o.sym, 16);
  }
  // lengths and codes are indexed by symbol, not by position in the table.
  for (int k = 0; k < 16; k++) {
    lengths[sym[k]] = ZuvoCodes[best_t][k].length;
    codes[sym[k]] = ZuvoCodes[best_t][k].value;
  }
  // The description's size in bits, table index included.
  return w->total - before;
}

// Puts whole bytes 8 bits at a time, then n - i bits from the last, partial byte.
extern "C" void ZuvoCopyBits(ZuvoBitWriter *out, const uint8_t *src, uint64_t n) {
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) ZuvoPutBits(out, src[i / 8], 8);
  if (i < n) ZuvoPutBits(out, src[i / 8], (uint32_t)(n - i));
}
