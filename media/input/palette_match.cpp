// The greedy matchings of new colours to palette slots.  A chooser's order of its partners
// never changes during a matching (only which of them are free), so each chooser's partners are
// sorted once and its best free partner is the first of them not yet taken; a pointer moves past
// the taken ones.
#include "media/input/palette_match.h"

#include <algorithm>

namespace {

struct Pair {
  uint32_t b, k;  // colour, slot
};

uint16_t cost_of(const SlotCosts &s, Pair p) { return s.cost[size_t(p.b) * s.slots + p.k]; }
uint64_t product(const SlotCosts &s, Pair p) { return uint64_t(cost_of(s, p)) * s.usage[p.k]; }
uint32_t gap(Pair p) { return p.b > p.k ? p.b - p.k : p.k - p.b; }

// Is p a larger best product than q: larger product, then larger usage, then smaller cost, then
// smaller index distance.
bool more_product(const SlotCosts &s, Pair p, Pair q) {
  if (product(s, p) != product(s, q)) return product(s, p) > product(s, q);
  if (s.usage[p.k] != s.usage[q.k]) return s.usage[p.k] > s.usage[q.k];
  if (cost_of(s, p) != cost_of(s, q)) return cost_of(s, p) < cost_of(s, q);
  return gap(p) < gap(q);
}

// The runner-up's pair q takes over from p when its product is larger, or equal with a larger
// usage, or equal usage with a larger cost, or equal cost with a smaller distance.
bool overrides(const SlotCosts &s, Pair p, Pair q) {
  if (product(s, q) != product(s, p)) return product(s, q) > product(s, p);
  if (s.usage[q.k] != s.usage[p.k]) return s.usage[q.k] > s.usage[p.k];
  if (cost_of(s, q) != cost_of(s, p)) return cost_of(s, q) > cost_of(s, p);
  return gap(q) < gap(p);
}

// A partner's place in its chooser's order as one number, least first: the product, then (for
// a colour choosing slots) the larger usage, then the cost, the index distance and the index,
// so that of equal partners the first wins.  Widths: product < 2^48, usage 32 bits, cost 16,
// distance and index below 256.
unsigned __int128 rank(const SlotCosts &s, Pair p, bool colour_major) {
  unsigned __int128 r = product(s, p);
  r = r << 32 | (colour_major ? ~s.usage[p.k] : 0u);
  r = r << 16 | cost_of(s, p);
  r = r << 8 | gap(p);
  r = r << 8 | (colour_major ? p.k : p.b);
  return r;
}

class Matcher {
 public:
  Matcher(const SlotCosts &s, bool colour_major)
      : s_(s), colour_major_(colour_major), choosers_(colour_major ? s.colours : s.slots),
        partners_(colour_major ? s.slots : s.colours), order_(size_t(choosers_) * partners_),
        next_(choosers_, 0), placed_(s.colours, 0), used_(s.slots, 0), slot_of_(s.colours, -1) {
    std::vector<unsigned __int128> ranks(partners_);
    for (uint32_t x = 0; x < choosers_; ++x) {
      for (uint32_t y = 0; y < partners_; ++y) ranks[y] = rank(s_, pair(x, y), colour_major_);
      std::sort(ranks.begin(), ranks.end());
      for (uint32_t y = 0; y < partners_; ++y) order_[size_t(x) * partners_ + y] = uint8_t(ranks[y]);
    }
  }

  std::vector<int32_t> run() {
    while (step()) {
    }
    return slot_of_;
  }

 private:
  Pair pair(uint32_t chooser, uint32_t partner) const {
    return colour_major_ ? Pair{chooser, partner} : Pair{partner, chooser};
  }
  bool chooser_taken(uint32_t x) const { return colour_major_ ? placed_[x] : used_[x]; }
  bool partner_taken(uint32_t y) const { return colour_major_ ? used_[y] : placed_[y]; }
  // Chooser x with its best free partner (next_ points at it).
  Pair best(uint32_t x) const { return pair(x, order_[size_t(x) * partners_ + next_[x]]); }

  // Places one colour; false once every chooser is placed or a chooser has no free partner.
  bool step() {
    int32_t chosen = -1;
    for (uint32_t x = 0; x < choosers_; ++x) {
      if (chooser_taken(x)) continue;
      while (next_[x] < partners_ && partner_taken(order_[size_t(x) * partners_ + next_[x]])) ++next_[x];
      if (next_[x] == partners_) return false;
      if (chosen < 0 || more_product(s_, best(x), best(uint32_t(chosen)))) chosen = int32_t(x);
    }
    if (chosen < 0) return false;
    int32_t second = -1;
    for (uint32_t x = 0; x < choosers_; ++x) {
      if (chooser_taken(x) || x == uint32_t(chosen)) continue;
      if (second < 0 || more_product(s_, best(x), best(uint32_t(second)))) second = int32_t(x);
    }
    Pair placed = best(uint32_t(chosen));
    if (second >= 0 && overrides(s_, placed, best(uint32_t(second)))) placed.k = best(uint32_t(second)).k;
    slot_of_[placed.b] = int32_t(placed.k);
    placed_[placed.b] = 1;
    used_[placed.k] = 1;
    return true;
  }

  const SlotCosts &s_;
  const bool colour_major_;
  const uint32_t choosers_, partners_;
  std::vector<uint8_t> order_;   // per chooser, its partners best first
  std::vector<uint32_t> next_;   // per chooser: where its best free partner lies in its order
  std::vector<uint8_t> placed_;  // per colour
  std::vector<uint8_t> used_;    // per slot
  std::vector<int32_t> slot_of_;
};

}  // namespace

std::vector<int32_t> MatchColours(const SlotCosts &costs, bool colour_major) {
  return Matcher(costs, colour_major).run();
}
