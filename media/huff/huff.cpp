/* Building Huffman codes and writing Vantor trees.
 *
 * The code is built from a list of entries sorted by count, largest first: the two last entries
 * are joined into a node (the one before last on the bit-0 side) and the node is put back.  A new
 * entry goes after every entry whose count is at least its own; when the entry it lands on has
 * the count of the list's last entry, that entry moves to the end instead of the whole tail
 * moving back.  Which entries tie, and so which codes come out, depends on this rule, and the
 * trees must come out the same every time, so the list is kept exactly: as groups of equal
 * count, each in list order.  Landing on the last group moves that group's first entry to its
 * end; every other insertion appends to the new entry's own group. */
#include "media/huff/huff.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "decoder/olm_alloc.h"

namespace {

constexpr uint32_t kByteSymbols = 256;
constexpr uint32_t kWordSymbols = 65536;
constexpr uint64_t kMaxSubtreeMemory = 524280; /* 8 x internal nodes before a second child */

/* The sorted list of entries (symbols, or symbols + k for internal node k). */
class CountList {
 public:
  void insert(uint32_t entry, uint64_t count) {
    auto it = groups_.try_emplace(count).first;
    auto below = std::next(it);
    if (below != groups_.end() && std::next(below) == groups_.end()) {
      Group &g = below->second;
      const uint32_t first = g.items[g.head++];
      g.items.push_back(first);
    }
    it->second.items.push_back(entry);
    size_++;
  }

  /* Takes the last entry off. */
  uint32_t pop(uint64_t *count) {
    auto it = std::prev(groups_.end());
    Group &g = it->second;
    const uint32_t entry = g.items.back();
    g.items.pop_back();
    *count = it->first;
    if (g.items.size() == g.head) groups_.erase(it);
    size_--;
    return entry;
  }

  size_t size() const { return size_; }

 private:
  struct Group {
    std::vector<uint32_t> items;
    size_t head = 0; /* items before head have moved to the end */
  };
  std::map<uint64_t, Group, std::greater<uint64_t>> groups_;
  size_t size_ = 0;
};

/* A built code: the tree's shape and every symbol's code and length. */
struct Plan {
  uint32_t symbols = 0;
  uint32_t root = 0;              /* a symbol when the tree has one leaf */
  std::vector<uint32_t> child0;   /* per internal node */
  std::vector<uint32_t> child1;
  std::vector<uint32_t> codes;    /* per symbol */
  std::vector<uint8_t> lengths;
  uint32_t escapes[3] = {0, 0, 0};
  bool escape_leaf[3] = {false, false, false};
  bool too_deep = false;

  bool internal(uint32_t node) const { return node >= symbols; }
  uint32_t internal_nodes() const { return uint32_t(child0.size()); }
};

bool assign_codes(Plan &p) {
  p.codes.assign(p.symbols, 0);
  p.lengths.assign(p.symbols, 0);
  if (!p.internal(p.root)) return true;
  struct Step {
    uint32_t node, depth, code;
  };
  std::vector<Step> stack{{p.root, 0, 0}};
  while (!stack.empty()) {
    const Step s = stack.back();
    stack.pop_back();
    if (!p.internal(s.node)) {
      p.codes[s.node] = s.code;
      p.lengths[s.node] = uint8_t(s.depth);
      continue;
    }
    if (s.depth >= HUFF_MAX_CODE_BITS) {
      p.too_deep = true;
      return false;
    }
    const uint32_t k = s.node - p.symbols;
    stack.push_back({p.child1[k], s.depth + 1, s.code | 1u << s.depth});
    stack.push_back({p.child0[k], s.depth + 1, s.code});
  }
  return true;
}

/* Every second child along the bit-1 path from the root must lie within reach of its parent. */
bool fits(const Plan &p) {
  const uint32_t n = p.internal_nodes();
  std::vector<uint32_t> below(n); /* internal nodes in each node's subtree, itself included */
  auto count = [&](uint32_t node) { return p.internal(node) ? below[node - p.symbols] : 0u; };
  for (uint32_t k = 0; k < n; k++) below[k] = 1 + count(p.child0[k]) + count(p.child1[k]);
  for (uint32_t node = p.root; p.internal(node); node = p.child1[node - p.symbols])
    if (8u * uint64_t(count(p.child0[node - p.symbols])) > kMaxSubtreeMemory) return false;
  return true;
}

/* Builds the code of the nonzero counts (at least one). */
bool build(const uint64_t *counts, uint32_t symbols, Plan &p) {
  p.symbols = symbols;
  CountList list;
  for (uint32_t s = 0; s < symbols; s++)
    if (counts[s]) {
      list.insert(s, counts[s]);
      p.root = s;
    }
  while (list.size() >= 2) {
    uint64_t ca, cb;
    const uint32_t a = list.pop(&ca);
    const uint32_t b = list.pop(&cb);
    p.child0.push_back(b);
    p.child1.push_back(a);
    p.root = symbols + uint32_t(p.child0.size() - 1);
    list.insert(p.root, ca + cb);
  }
  return assign_codes(p) && fits(p);
}

bool is_word(const Huff *h) { return h->low != nullptr; }

int32_t tree_result(const Plan &p) { return p.internal(p.root) ? int32_t(8 * p.internal_nodes() + 16) : 20; }

/* Chooses a 16-bit encoder's escapes from the counts, gives escapes hit often enough their leaf,
 * and counts the leaves' bytes in the byte encoders.  False when three free values do not
 * exist. */
bool choose_escapes(Huff *h, std::vector<uint64_t> &counts, Plan &p) {
  uint32_t next = 0;
  for (uint32_t k = 0; k < 3; k++) {
    while (next < kWordSymbols && counts[next]) next++;
    if (next == kWordSymbols) return false;
    p.escapes[k] = next;
    if (h->escapes[k] >= HUFF_ESCAPE_HITS) {
      counts[next] = h->escapes[k];
      p.escape_leaf[k] = true;
    }
    next++;
  }
  HuffInitStats(h->low);
  HuffInitStats(h->high);
  for (uint32_t s = 0; s < kWordSymbols; s++)
    if (counts[s]) {
      HuffAddStat(h->low, s & 0xFFu);
      HuffAddStat(h->high, s >> 8);
    }
  return true;
}

/* Builds a present tree's code from the encoder's counts, without writing. */
bool plan_tree(Huff *h, Plan &p) {
  std::vector<uint64_t> counts(h->codes, h->codes + h->symbols);
  if (is_word(h) && !choose_escapes(h, counts, p)) return false;
  if (!build(counts.data(), h->symbols, p)) {
    h->too_deep = p.too_deep;
    return false;
  }
  return true;
}

void commit(Huff *h, const Plan &p) {
  std::memcpy(h->codes, p.codes.data(), sizeof(uint32_t) * h->symbols);
  std::memcpy(h->lengths, p.lengths.data(), h->symbols);
  if (!is_word(h)) return;
  for (uint32_t k = 0; k < 3; k++) {
    h->escapes[k] = p.escapes[k];
    if (!p.escape_leaf[k]) h->lengths[p.escapes[k]] = HUFF_UNUSED_ESCAPE;
  }
}

void put_leaf(Huff *h, uint32_t value) {
  if (is_word(h)) {
    HuffEncode(h->low, value & 0xFFu);
    HuffEncode(h->high, value >> 8);
  } else {
    OLMFilePutBits(h->output, value, 8);
  }
}

/* The tree in pre-order from the root, then the closing 0 bit. */
void put_tree(Huff *h, const Plan &p) {
  std::vector<uint32_t> stack{p.root};
  while (!stack.empty()) {
    const uint32_t node = stack.back();
    stack.pop_back();
    if (p.internal(node)) {
      OLMFilePutBits(h->output, 1, 1);
      stack.push_back(p.child1[node - p.symbols]);
      stack.push_back(p.child0[node - p.symbols]);
    } else {
      OLMFilePutBits(h->output, 0, 1);
      put_leaf(h, node);
    }
  }
  OLMFilePutBits(h->output, 0, 1);
}

void release(Huff *h) {
  if (!h) return;
  utilfree(h->codes);
  utilfree(h);
}

Huff *open_encoder(uint32_t symbols) {
  Huff *h = static_cast<Huff *>(utilmalloc(sizeof(Huff)));
  if (!h) return nullptr;
  std::memset(h, 0, sizeof *h);
  h->symbols = symbols;
  /* The codes and the lengths share one block. */
  h->codes = static_cast<uint32_t *>(utilmalloc(5 * symbols));
  if (!h->codes) {
    utilfree(h);
    return nullptr;
  }
  h->lengths = reinterpret_cast<uint8_t *>(h->codes + symbols);
  std::memset(h->codes, 0, 5 * symbols);
  return h;
}

}  // namespace

Huff *HuffOpen(uint32_t byte_symbols) {
  if (byte_symbols) return open_encoder(kByteSymbols);
  Huff *h = open_encoder(kWordSymbols);
  if (!h) return nullptr;
  h->low = open_encoder(kByteSymbols);
  h->high = open_encoder(kByteSymbols);
  if (!h->low || !h->high) {
    HuffClose(h);
    return nullptr;
  }
  return h;
}

void HuffSetOutput(Huff *huff, OLMFile *output) {
  if (!huff) return;
  huff->output = output;
  if (huff->low) huff->low->output = output;
  if (huff->high) huff->high->output = output;
}

void HuffClose(Huff *huff) {
  if (!huff) return;
  release(huff->low);
  release(huff->high);
  release(huff);
}

void HuffInitStats(Huff *huff) {
  if (!huff) return;
  std::memset(huff->codes, 0, sizeof(uint32_t) * huff->symbols);
  huff->counted = 0;
  std::memset(huff->recent, 0, sizeof huff->recent);
  std::memset(huff->escapes, 0, sizeof huff->escapes);
}

void HuffInitLasts(Huff *huff) {
  if (huff) std::memset(huff->recent, 0, sizeof huff->recent);
}

void HuffAddStat(Huff *huff, uint32_t value) {
  if (!huff || value >= huff->symbols) return;
  huff->counted = 1;
  if (!is_word(huff)) {
    huff->codes[value]++;
    return;
  }
  uint32_t *r = huff->recent;
  for (uint32_t i = 0; i < 3; i++)
    if (r[i] == value) {
      huff->escapes[i]++;
      if (huff->codes[value] == 0) huff->codes[value] = 1;
      if (i != 0) {
        r[2] = r[1];
        r[1] = r[0];
        r[0] = value;
      }
      return;
    }
  huff->codes[value]++;
  r[2] = r[1];
  r[1] = r[0];
  r[0] = value;
}

int32_t HuffStartEncode(Huff *huff) {
  if (!huff) return -1;
  HuffInitLasts(huff);
  if (!huff->counted) {
    OLMFilePutBits(huff->output, 0, 1);
    huff->bytes_coded = huff->bits = 0;
    return 12;
  }
  Plan plan, low, high;
  if (!plan_tree(huff, plan)) return -1;
  if (is_word(huff) && (!plan_tree(huff->low, low) || !plan_tree(huff->high, high))) return -1;

  OLMFilePutBits(huff->output, 1, 1);
  if (is_word(huff)) {
    /* The byte trees of the leaf values, each as a present bit and a tree. */
    for (auto [sub, sub_plan] : {std::pair{huff->low, &low}, std::pair{huff->high, &high}}) {
      HuffInitLasts(sub);
      OLMFilePutBits(sub->output, 1, 1);
      put_tree(sub, *sub_plan);
      commit(sub, *sub_plan);
      sub->bytes_coded = sub->bits = 0;
    }
    for (uint32_t e : plan.escapes) OLMFilePutBits(huff->output, e, 16);
  }
  put_tree(huff, plan);
  commit(huff, plan);
  huff->bytes_coded = huff->bits = 0;
  return tree_result(plan);
}

void HuffEncode(Huff *huff, uint32_t value) {
  if (!huff || value >= huff->symbols) return;
  uint32_t symbol = value;
  if (is_word(huff)) {
    uint32_t *r = huff->recent;
    for (uint32_t i = 0; i < 3; i++) {
      const uint32_t e = huff->escapes[i];
      if (r[i] == value && e < huff->symbols && huff->lengths[e] < huff->lengths[value]) {
        symbol = e;
        break;
      }
    }
    if (value != r[0]) {
      r[2] = r[1];
      r[1] = r[0];
      r[0] = value;
    }
  }
  OLMFilePutBits(huff->output, huff->codes[symbol], huff->lengths[symbol]);
  huff->bytes_coded += is_word(huff) ? 2 : 1;
  huff->bits += huff->lengths[symbol];
}
