// The greedy matchings of new colours to palette slots.  A chooser's order of its partners
// never changes during a matching (only which of them are free), so each chooser keeps its
// best partners in order and moves past the taken ones, ranking the free ones again only once
// all kept ones are taken.  Rows often come in order already: a chooser whose costs are all one
// ranks its partners outwards from itself, and neighbouring choosers with like costs rank them
// alike, so that they share one kept row.  The loops that run per partner, or per chooser and
// step, keep what they use in locals, which matters most in instrumented builds.
#include "media/input/palette_match.h"

#include <algorithm>
#include <cstddef>

namespace {

struct Pair {
  uint32_t b, k;  // colour, slot
};

uint16_t cost_of(const SlotCosts &s, Pair p) { return s.cost[size_t(p.b) * s.slots + p.k]; }
uint64_t product(const SlotCosts &s, Pair p) { return uint64_t(cost_of(s, p)) * s.usage[p.k]; }
uint32_t gap(uint32_t x, uint32_t y) { return x > y ? x - y : y - x; }

// The runner-up's pair q takes over from p when its product is larger, or equal with a larger
// usage, or equal usage with a larger cost, or equal cost with a smaller distance.
bool overrides(const SlotCosts &s, Pair p, Pair q) {
  if (product(s, q) != product(s, p)) return product(s, q) > product(s, p);
  if (s.usage[q.k] != s.usage[p.k]) return s.usage[q.k] > s.usage[p.k];
  if (cost_of(s, q) != cost_of(s, p)) return cost_of(s, q) > cost_of(s, p);
  return gap(q.b, q.k) < gap(p.b, p.k);
}

// The orders as numbers for any usages, from a pair's cost, its slot's usage and its index
// distance.  A partner's rank in its chooser's order, least first: the product cost x usage,
// then (a colour choosing slots) the larger usage, then the cost, the distance and the
// partner's index, so that of equal partners the first wins.  A chooser's standing, its pair
// with its best free partner, larger for the larger best product: the larger product, then the
// larger usage, then the smaller cost, then the smaller distance.  Widths: product below 2^48,
// usage 32 bits, cost 16, distance and index below 256.
struct AnyUsage {
  using Rank = unsigned __int128;
  using Standing = unsigned __int128;
  static constexpr bool kUsageRanks = true;  // a colour's slots rank by their usages
  static Rank rank(uint16_t cost, uint32_t usage, uint32_t gap, uint32_t partner, bool colour_major) {
    Rank r = uint64_t(cost) * usage;
    r = r << 32 | (colour_major ? ~usage : 0u);
    r = r << 16 | cost;
    r = r << 8 | gap;
    return r << 8 | partner;
  }
  static Standing standing(uint16_t cost, uint32_t usage, uint32_t gap) {
    Standing r = uint64_t(cost) * usage;
    r = r << 32 | usage;
    r = r << 16 | uint16_t(~cost);
    return r << 8 | (255 - gap);
  }
};

// The same orders when every slot has one usage (a slot's colours always see one): partners
// rank by cost, distance and index, and standings compare costs, larger first when the usage
// is not 0 (the products decide) and smaller first when it is.
struct OneUsage {
  using Rank = uint32_t;
  using Standing = uint32_t;
  static constexpr bool kUsageRanks = false;
  static Rank rank(uint16_t cost, uint32_t, uint32_t gap, uint32_t partner, bool) {
    return uint32_t(cost) << 16 | gap << 8 | partner;
  }
  static Standing standing(uint16_t cost, uint32_t usage, uint32_t gap) {
    return uint32_t(usage ? cost : uint16_t(~cost)) << 8 | (255 - gap);
  }
};

// Puts r[0, n) in order by insertion, for ranks that come nearly in order, and returns the
// moves that took; gives up, leaving them in some order, once that is more than limit.
template <class Rank>
uint32_t order_by_insertion(Rank *r, uint32_t n, uint32_t limit) {
  uint32_t moves = 0;
  for (uint32_t i = 1; i < n && moves <= limit; ++i) {
    const Rank v = r[i];
    uint32_t j = i;
    for (; j > 0 && r[j - 1] > v; --j) r[j] = r[j - 1];
    r[j] = v;
    moves += i - j;
  }
  return moves;
}

// Puts the least count of r[0, n) in order at r[0, count), by insertion, as most of the rest
// rank after the ones held and are passed over at one comparison.
template <class Rank>
void order_least(Rank *r, uint32_t n, uint32_t count) {
  uint32_t held = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const Rank v = r[i];
    if (held == count && v > r[held - 1]) continue;
    uint32_t j = held < count ? held++ : held - 1;
    for (; j > 0 && r[j - 1] > v; --j) r[j] = r[j - 1];
    r[j] = v;
  }
}

// Writes the first count of the partners below n outwards from x, in the order of distance
// and index.
void outwards(uint32_t x, uint32_t n, uint32_t count, uint8_t *out) {
  for (uint32_t d = x < n ? 0 : x - n + 1, i = 0; i < count; ++d) {
    if (x - d < n) out[i++] = uint8_t(x - d);
    if (d > 0 && x + d < n && i < count) out[i++] = uint8_t(x + d);
  }
}

template <class Keys>
class Matcher {
  using Rank = typename Keys::Rank;
  using Standing = typename Keys::Standing;

  // A chooser's best free partners in order, kept_[next, end): the partners that rank before
  // them are taken, those after them are not in kept_.  best is the partner at next, standing
  // its pair's.
  struct Row {
    uint32_t next, end, best;
    Standing standing;
  };

 public:
  Matcher(const SlotCosts &s, bool colour_major)
      : s_(s), colour_major_(colour_major), choosers_(colour_major ? s.colours : s.slots),
        partners_(colour_major ? s.slots : s.colours), chooser_step_(colour_major ? s.slots : 1),
        partner_step_(colour_major ? 1 : s.slots), placed_(s.colours, 0), used_(s.slots, 0),
        chooser_taken_(colour_major ? placed_.data() : used_.data()),
        partner_taken_(colour_major ? used_.data() : placed_.data()), slot_of_(s.colours, -1),
        rows_(choosers_), ids_(partners_), ranks_(partners_) {
    kept_.reserve(size_t(choosers_) * kFirstPiece + partners_);
    if (partners_ > 0)
      for (uint32_t x = 0; x < choosers_; ++x) fill(x);
  }

  std::vector<int32_t> run() {
    while (partners_ > 0 && step()) {
    }
    return slot_of_;
  }

 private:
  // Partners kept at a time when a row does not come nearly in order.
  static constexpr uint32_t kFirstPiece = 16;
  static constexpr uint32_t kNone = ~0u;

  Pair pair(uint32_t chooser, uint32_t partner) const {
    return colour_major_ ? Pair{chooser, partner} : Pair{partner, chooser};
  }
  const uint16_t *costs(uint32_t x) const { return s_.cost + size_t(x) * chooser_step_; }

  // Chooser x's rank of partner y and its standing with y, from x's costs c (partners step
  // apart) and the usages.
  static Rank rank(const uint16_t *c, size_t step, const uint32_t *usage, bool colour_major, uint32_t x, uint32_t y) {
    const uint32_t u = Keys::kUsageRanks ? usage[colour_major ? y : x] : 0;
    return Keys::rank(c[y * step], u, gap(x, y), y, colour_major);
  }
  static Standing standing(const uint16_t *c, size_t step, const uint32_t *usage, bool colour_major, uint32_t x,
                           uint32_t y) {
    return Keys::standing(c[y * step], usage[colour_major ? y : x], gap(x, y));
  }

  // Whether chooser x's costs are all one, so that it ranks its partners by distance unless
  // the usages decide; a row of the table is, when it equals itself moved by one.
  bool level(uint32_t x) const {
    const uint16_t *c = costs(x);
    const size_t step = partner_step_;
    if (step == 1) return std::equal(c + 1, c + partners_, c);
    for (uint32_t y = 1; y < partners_; ++y)
      if (c[y * step] != c[0]) return false;
    return true;
  }

  // Whether chooser x ranks its partners ids[0, n) in that order.
  bool in_order(uint32_t x, const uint8_t *ids, uint32_t n) const {
    const uint16_t *c = costs(x);
    const size_t step = partner_step_;
    const uint32_t *usage = s_.usage;
    const bool colour_major = colour_major_;
    Rank last = rank(c, step, usage, colour_major, x, ids[0]);
    for (uint32_t i = 1; i < n; ++i) {
      const Rank r = rank(c, step, usage, colour_major, x, ids[i]);
      if (r < last) return false;
      last = r;
    }
    return true;
  }

  // Starts chooser x's row w at kept_[next, end).
  void start(uint32_t x, Row &w, size_t next, size_t end) {
    w.next = uint32_t(next);
    w.end = uint32_t(end);
    w.best = kept_[next];
    w.standing = standing(costs(x), partner_step_, s_.usage, colour_major_, x, w.best);
  }

  // Keeps chooser x's free partners ids[0, n), which come in an order near its own when the
  // hint was good: all of them when they come nearly in order or whole is asked, else their
  // best kFirstPiece.  Returns whether it kept all.
  bool keep(uint32_t x, Row &w, const uint8_t *ids, uint32_t n, bool whole) {
    const uint16_t *c = costs(x);
    const size_t step = partner_step_;
    const uint32_t *usage = s_.usage;
    const bool colour_major = colour_major_;
    Rank *r = ranks_.data();
    for (uint32_t i = 0; i < n; ++i) r[i] = rank(c, step, usage, colour_major, x, ids[i]);
    uint32_t count = n;
    if (order_by_insertion(r, n, n / 8) > n / 8) {
      if (whole || n <= kFirstPiece) {
        std::sort(r, r + n);
      } else {
        count = kFirstPiece;
        order_least(r, n, count);
      }
    }
    const size_t at = kept_.size();
    kept_.resize(at + count);
    uint8_t *out = kept_.data() + at;
    for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t(r[i]);
    start(x, w, at, at + count);
    return count == n;
  }

  // Fills chooser x's row, all partners being free.  A level row is written outwards from
  // partner x, which is its order when usages do not decide; any other row is tried in the
  // order of the last row kept whole and shares that row when the order is the same.  A row
  // that does not come nearly in order keeps only its best kFirstPiece (all while no row is
  // kept whole, to start the hints).
  void fill(uint32_t x) {
    const uint32_t n = partners_;
    Row &w = rows_[x];
    const bool is_level = hint_ != kNone && level(x);
    if (is_level && !(colour_major_ && Keys::kUsageRanks)) {
      const uint32_t count = std::min(n, kFirstPiece);
      const size_t at = kept_.size();
      kept_.resize(at + count);
      outwards(x, n, count, kept_.data() + at);
      start(x, w, at, at + count);
    } else if (hint_ == kNone || is_level) {
      outwards(x, n, n, ids_.data());
      if (keep(x, w, ids_.data(), n, hint_ == kNone)) hint_ = w.next;
    } else if (in_order(x, kept_.data() + hint_, n)) {
      start(x, w, hint_, hint_ + n);
    } else if (keep(x, w, kept_.data() + hint_, n, false)) {
      hint_ = w.next;
    }
  }

  // Keeps chooser x's best free partners again, once its kept ones are taken; false when none
  // is free.
  bool keep_more(uint32_t x, Row &w) {
    uint8_t *ids = ids_.data();
    outwards(x, partners_, partners_, ids);
    uint32_t n = 0;
    for (uint32_t i = 0; i < partners_; ++i)
      if (!partner_taken_[ids[i]]) ids[n++] = ids[i];
    if (n == 0) return false;
    keep(x, w, ids, n, false);
    return true;
  }

  // Places one colour; false once every chooser is placed or a chooser has no free partner.
  // A chooser whose best partner was taken moves past its taken ones.  The chosen chooser is
  // the first of the largest standing, the runner-up the first of the largest among the others.
  bool step() {
    const uint8_t *chooser_taken = chooser_taken_, *partner_taken = partner_taken_;
    const uint16_t *cost = s_.cost;
    const uint32_t *usage = s_.usage;
    const size_t chooser_step = chooser_step_, partner_step = partner_step_;
    const bool colour_major = colour_major_;
    Row *rows = rows_.data();
    int32_t chosen = -1, second = -1;
    Standing top = 0, runner_up = 0;
    for (uint32_t x = 0; x < choosers_; ++x) {
      if (chooser_taken[x]) continue;
      Row &w = rows[x];
      if (partner_taken[w.best]) {
        const uint8_t *kept = kept_.data();
        uint32_t next = w.next + 1;
        while (next < w.end && partner_taken[kept[next]]) ++next;
        if (next < w.end) {
          w.next = next;
          w.best = kept[next];
          w.standing = standing(cost + x * chooser_step, partner_step, usage, colour_major, x, w.best);
        } else if (!keep_more(x, w)) {
          return false;
        }
      }
      const Standing v = w.standing;
      if (chosen < 0 || v > top) {
        second = chosen, runner_up = top;
        chosen = int32_t(x), top = v;
      } else if (second < 0 || v > runner_up) {
        second = int32_t(x), runner_up = v;
      }
    }
    if (chosen < 0) return false;
    Pair placed = pair(uint32_t(chosen), rows[uint32_t(chosen)].best);
    if (second >= 0) {
      const Pair other = pair(uint32_t(second), rows[uint32_t(second)].best);
      if (overrides(s_, placed, other)) placed.k = other.k;
    }
    slot_of_[placed.b] = int32_t(placed.k);
    placed_[placed.b] = 1;
    used_[placed.k] = 1;
    return true;
  }

  const SlotCosts &s_;
  const bool colour_major_;
  const uint32_t choosers_, partners_;
  const uint32_t chooser_step_, partner_step_;  // the cost table's steps between choosers, partners
  std::vector<uint8_t> placed_;                 // per colour
  std::vector<uint8_t> used_;                   // per slot
  const uint8_t *const chooser_taken_, *const partner_taken_;  // placed_ and used_ by side
  std::vector<int32_t> slot_of_;
  std::vector<Row> rows_;      // per chooser
  std::vector<uint8_t> kept_;  // the rows' kept partners
  std::vector<uint8_t> ids_;   // partners of one row while they are ranked
  std::vector<Rank> ranks_;    // and their ranks
  uint32_t hint_ = kNone;      // where in kept_ the last row kept whole starts
};

}  // namespace

std::vector<int32_t> MatchColours(const SlotCosts &costs, bool colour_major) {
  if (std::all_of(costs.usage, costs.usage + costs.slots, [&](uint32_t u) { return u == costs.usage[0]; }))
    return Matcher<OneUsage>(costs, colour_major).run();
  return Matcher<AnyUsage>(costs, colour_major).run();
}
