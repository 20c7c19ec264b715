// Code tables and the code-table choice.
#include "decoder/zuvo_codes.h"

namespace {

// BuildLookup relies on each row being prefix-free with no code longer than 7 bits: every code is
// written into each 7-bit look-ahead that starts with it, so an overlap would overwrite an entry
// and a longer code would index past the row.
constexpr ZuvoCode kCodes[16][16] = {
    {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}, {4, 10}, {4, 11}, {4, 12}, {4, 13}, {4, 14}, {4, 15}},
    {{1, 0}, {4, 1}, {5, 3}, {5, 5}, {5, 7}, {5, 9}, {5, 11}, {5, 13}, {5, 15}, {5, 19}, {5, 21}, {5, 23}, {5, 25}, {5, 27}, {5, 29}, {5, 31}},
    {{2, 0}, {2, 2}, {4, 1}, {4, 9}, {5, 5}, {5, 21}, {5, 13}, {5, 29}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{2, 0}, {3, 2}, {3, 6}, {4, 1}, {4, 9}, {4, 5}, {5, 13}, {5, 29}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{3, 0}, {3, 4}, {3, 2}, {3, 6}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{3, 0}, {3, 4}, {4, 2}, {4, 10}, {4, 6}, {4, 14}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {4, 3}, {4, 11}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{2, 0}, {4, 2}, {4, 10}, {4, 6}, {4, 14}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {4, 3}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{1, 0}, {3, 1}, {3, 5}, {5, 3}, {5, 19}, {5, 11}, {6, 27}, {6, 59}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {2, 1}, {5, 3}, {5, 19}, {6, 11}, {6, 43}, {6, 27}, {6, 59}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {3, 1}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{2, 0}, {2, 2}, {3, 1}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{2, 0}, {2, 2}, {2, 1}, {5, 3}, {5, 19}, {5, 11}, {6, 27}, {6, 59}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {3, 1}, {3, 5}, {3, 3}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {7, 15}, {7, 79}, {7, 47}, {7, 111}, {7, 31}, {7, 95}, {7, 63}, {7, 127}},
    {{1, 0}, {3, 1}, {3, 5}, {3, 3}, {5, 7}, {6, 23}, {7, 55}, {7, 119}, {7, 15}, {7, 79}, {7, 47}, {7, 111}, {7, 31}, {7, 95}, {7, 63}, {7, 127}},
    {{2, 0}, {2, 2}, {3, 1}, {3, 5}, {3, 3}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {7, 47}, {7, 111}, {7, 31}, {7, 95}, {7, 63}, {7, 127}},
};

struct LookupTable {
  uint8_t entry[16][128];
};

// Every 7-bit look-ahead whose first bits match a code gives that code.
constexpr LookupTable BuildLookup() {
  LookupTable l{};
  for (int t = 0; t < 16; t++)
    for (int i = 0; i < 16; i++) {
      const ZuvoCode &c = kCodes[t][i];
      // The free upper bits take every value: a 3-bit code with value v fills v, v + 8, .. v +
      // 120, sixteen entries, as high runs 0 to 15.
      for (int high = 0; (high << c.length) < 128; high++)
        l.entry[t][c.value | (high << c.length)] = (uint8_t)(i | (c.length << 4));
    }
  return l;
}
constexpr LookupTable kLookup = BuildLookup();

}  // namespace

extern "C" const ZuvoCode (*const ZuvoCodes)[16] = kCodes;
extern "C" const uint8_t ZuvoCodeLongest[16] = {4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7};
extern "C" const uint8_t (*const ZuvoCodeLookup)[128] = kLookup.entry;

extern "C" int ZuvoReadCodeTable(ZuvoBitReader *r, ZuvoCodeSlot *slot) {
  unsigned t = ZuvoReadBits(r, 4);
  slot->table = (uint8_t)t;
  // ZuvoDecodeValue peeks only this many bits; the unread upper look-ahead bits are then zero,
  // which is the entry each code filled with high = 0.
  slot->longest = ZuvoCodeLongest[t];
  int status = 0;
  // Table 0 leaves the map as the identity and reads no list or merge bits.
  if (t == 0) {
    for (int i = 0; i < 16; i++) slot->map[i] = (uint8_t)i;
    return 0;
  }
  if (ZuvoReadBit(r)) {
    // List form: the listed values first, then the others in increasing order.  A repeated
    // value is damage; it is dropped so that the map keeps exactly 16 entries.
    unsigned n = ZuvoReadBits(r, 3) + 1, count = 0;
    bool used[16] = {};
    for (unsigned i = 0; i < n; i++) {
      unsigned v = ZuvoReadBits(r, 4);
      if (used[v]) {
        status = -1;
        continue;
      }
      used[v] = true;
      slot->map[count++] = (uint8_t)v;
    }
    for (unsigned v = 0; v < 16; v++)
      if (!used[v]) slot->map[count++] = (uint8_t)v;
    return status;
  }
  // Merge form: eight ordered pairs, then d levels joining neighbouring groups.
  unsigned levels = ZuvoReadBits(r, 2);
  uint8_t list[16], joined[16];
  for (unsigned p = 0; p < 8; p++) {
    unsigned swap = ZuvoReadBit(r);
    list[2 * p] = (uint8_t)(2 * p + swap);
    list[2 * p + 1] = (uint8_t)(2 * p + 1 - swap);
  }
  for (unsigned level = 0, n = 2; level < levels; level++, n *= 2) {
    for (unsigned g = 0; g < 16; g += 2 * n) {
      const uint8_t *a = list + g, *b = list + g + n;
      unsigned ia = 0, ib = 0, k = g;
      while (ia < n && ib < n) joined[k++] = ZuvoReadBit(r) ? b[ib++] : a[ia++];
      while (ia < n) joined[k++] = a[ia++];
      while (ib < n) joined[k++] = b[ib++];
    }
    // Copied back after each level because the merge reads list while writing joined; merging in
    // place would overwrite entries not yet read.
    for (int i = 0; i < 16; i++) list[i] = joined[i];
  }
  for (int i = 0; i < 16; i++) slot->map[i] = list[i];
  return 0;
}

extern "C" void ZuvoSignedCodesInit(ZuvoSignedCodes *codes, const ZuvoCodeSlot *slot) {
  const uint8_t *lookup = kLookup.entry[slot->table & 15];
  for (uint32_t bits = 0; bits < 256; bits++) {
    // The code is found from the low longest bits and its sign bit is the next bit, so the code
    // and its sign must fit within the 8 look-ahead bits.
    const uint8_t e = lookup[bits & ((1u << slot->longest) - 1u)];
    const uint32_t length = e >> 4, m = slot->map[e & 15];
    const uint32_t sign = m != 0, negative = (bits >> length) & sign;
    // A value and its sign become a two's-complement byte: m = 3 with the sign bit set gives 253
    // and takes length + 1 bits, while m = 0 has no sign bit and takes only its code.
    const uint8_t value = (uint8_t)(negative ? 0u - m : m);
    codes->entry[bits] = (uint16_t)(value | (length + sign) << 8);
  }
  // Set only after all 256 entries are written.
  codes->ready = 1;
}
