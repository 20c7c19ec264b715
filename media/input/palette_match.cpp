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

// A chooser's best pair as one number, larger for the larger best product: the larger product,
// then the larger usage, then the smaller cost, then the smaller index distance.
unsigned __int128 standing(const SlotCosts &s, Pair p) {
  unsigned __int128 r = product(s, p);
  r = r << 32 | s.usage[p.k];
  r = r << 16 | uint16_t(~cost_of(s, p));
  r = r << 8 | (255 - gap(p));
  return r;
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
        next_(choosers_, 0), standing_(choosers_), placed_(s.colours, 0), used_(s.slots, 0), slot_of_(s.colours, -1) {
    std::vector<unsigned __int128> ranks(partners_);
    for (uint32_t x = 0; x < choosers_; ++x) {
      for (uint32_t y = 0; y < partners_; ++y) ranks[y] = rank(s_, pair(x, y), colour_major_);
      std::sort(ranks.begin(), ranks.end());
      for (uint32_t y = 0; y < partners_; ++y) order_[size_t(x) * partners_ + y] = uint8_t(ranks[y]);
      standing_[x] = standing(s_, best(x));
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

  // Moves chooser x's pointer past its taken partners; false when none is left.
  bool find_free(uint32_t x) {
    const uint32_t start = next_[x];
    while (next_[x] < partners_ && partner_taken(order_[size_t(x) * partners_ + next_[x]])) ++next_[x];
    if (next_[x] == partners_) return false;
    if (next_[x] != start) standing_[x] = standing(s_, best(x));
    return true;
  }

  // Places one colour; false once every chooser is placed or a chooser has no free partner.
  // The chosen chooser is the first of the largest standing, the runner-up the first of the
  // largest among the others.
  bool step() {
    int32_t chosen = -1, second = -1;
    for (uint32_t x = 0; x < choosers_; ++x) {
      if (chooser_taken(x)) continue;
      if (!find_free(x)) return false;
      if (chosen < 0 || standing_[x] > standing_[uint32_t(chosen)]) {
        second = chosen;
        chosen = int32_t(x);
      } else if (second < 0 || standing_[x] > standing_[uint32_t(second)]) {
        second = int32_t(x);
      }
    }
    if (chosen < 0) return false;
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
  std::vector<unsigned __int128> standing_;  // per chooser: its pair with that partner
  std::vector<uint8_t> placed_;  // per colour
  std::vector<uint8_t> used_;    // per slot
  std::vector<int32_t> slot_of_;
};

}  // namespace

std::vector<int32_t> MatchColours(const SlotCosts &costs, bool colour_major) {
  return Matcher(costs, colour_major).run();
}
