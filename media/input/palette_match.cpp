// The greedy matchings of new colours to palette slots.  A chooser's order of its partners
// never changes during a matching (only which of them are free), so each chooser keeps a short
// list of its best free partners in that order and moves past the taken ones; a pass over all
// its partners is needed again only once every partner on the list is taken.
#include "media/input/palette_match.h"

#include <cstddef>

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

// A partner's place in its chooser's order as one number, least first: the product cost x
// usage, then (by_usage: a colour choosing slots) the larger usage, then the cost, the index
// distance and the partner's index, so that of equal partners the first wins.  Widths: product
// below 2^48, usage 32 bits, cost 16, distance and index below 256.
unsigned __int128 rank(uint16_t cost, uint32_t usage, uint32_t gap, uint32_t partner, bool by_usage) {
  unsigned __int128 r = uint64_t(cost) * usage;
  r = r << 32 | (by_usage ? ~usage : 0u);
  r = r << 16 | cost;
  r = r << 8 | gap;
  r = r << 8 | partner;
  return r;
}

// A chooser's best free partners, best first, as their ranks.
struct Shortlist {
  static constexpr uint32_t kSize = 16;
  unsigned __int128 ranks[kSize];
  uint32_t count = 0;  // ranks held
  uint32_t next = 0;   // the first of them whose partner may still be free
};

class Matcher {
 public:
  Matcher(const SlotCosts &s, bool colour_major)
      : s_(s), colour_major_(colour_major), choosers_(colour_major ? s.colours : s.slots),
        partners_(colour_major ? s.slots : s.colours), lists_(choosers_), standing_(choosers_),
        placed_(s.colours, 0), used_(s.slots, 0), slot_of_(s.colours, -1) {
    for (uint32_t x = 0; x < choosers_; ++x)
      if (refill(x)) standing_[x] = standing(s_, best(x));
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
  static uint32_t partner_of(unsigned __int128 rank) { return uint8_t(rank); }
  // Chooser x with its best free partner (its shortlist's next).
  Pair best(uint32_t x) const { return pair(x, partner_of(lists_[x].ranks[lists_[x].next])); }

  // Fills x's shortlist with its best free partners in one pass over them; false when none is
  // free.  The partners left out rank after every one kept, and partners are only ever taken,
  // so the first free one kept stays the best free partner until all kept ones are taken.
  bool refill(uint32_t x) {
    Shortlist &l = lists_[x];
    l.count = l.next = 0;
    const uint8_t *taken = colour_major_ ? used_.data() : placed_.data();
    // Chooser x's costs: a row of the table for a colour, a column for a slot.
    const uint16_t *cost = colour_major_ ? s_.cost + size_t(x) * s_.slots : s_.cost + x;
    const size_t step = colour_major_ ? 1 : s_.slots;
    for (uint32_t y = 0; y < partners_; ++y) {
      if (taken[y]) continue;
      const uint32_t usage = s_.usage[colour_major_ ? y : x];
      const unsigned __int128 r = rank(cost[y * step], usage, x > y ? x - y : y - x, y, colour_major_);
      if (l.count == Shortlist::kSize && r > l.ranks[l.count - 1]) continue;
      uint32_t i = l.count < Shortlist::kSize ? l.count++ : l.count - 1;
      for (; i > 0 && l.ranks[i - 1] > r; --i) l.ranks[i] = l.ranks[i - 1];
      l.ranks[i] = r;
    }
    return l.count > 0;
  }

  // Moves past chooser x's taken partners; false when none is left.
  bool find_free(uint32_t x) {
    Shortlist &l = lists_[x];
    if (l.next < l.count && !partner_taken(partner_of(l.ranks[l.next]))) return true;
    while (l.next < l.count && partner_taken(partner_of(l.ranks[l.next]))) ++l.next;
    if (l.next == l.count && !refill(x)) return false;
    standing_[x] = standing(s_, best(x));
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
  std::vector<Shortlist> lists_;             // per chooser
  std::vector<unsigned __int128> standing_;  // per chooser: its pair with its best free partner
  std::vector<uint8_t> placed_;              // per colour
  std::vector<uint8_t> used_;                // per slot
  std::vector<int32_t> slot_of_;
};

}  // namespace

std::vector<int32_t> MatchColours(const SlotCosts &costs, bool colour_major) {
  return Matcher(costs, colour_major).run();
}
