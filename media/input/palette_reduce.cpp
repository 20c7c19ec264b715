// Palette reduction: the occupied colours of an 18-bit histogram are cut into boxes by greedy
// splits along colour thresholds, and the box colours are then placed into the palette slots
// where the previous frame's pixels change least.
//
// A split candidate keeps the colours whose 6-bit red, green and blue are within three limits;
// for each of the seven kinds of candidate the staying colours are those whose key (the
// largest of the limited channels) is at most t, so per-key sums with prefix sums give every
// candidate's two parts and their errors without rescanning the box.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "media/message.h"
#include "media/input/gfile_internal.h"
#include "media/input/palette_match.h"

namespace {

constexpr int kRedWeight = 30, kGreenWeight = 58, kBlueWeight = 12;

struct Rgb6 {
  uint8_t r, g, b;
};

Rgb6 rgb6(uint32_t index) { return {uint8_t(index >> 12 & 63), uint8_t(index >> 6 & 63), uint8_t(index & 63)}; }

uint32_t index_of(const uint8_t *rgb) { return uint32_t(rgb[0] >> 2) << 12 | uint32_t(rgb[1] >> 2) << 6 | (rgb[2] >> 2); }

uint8_t expand(uint32_t v) { return uint8_t(v * 4 + v / 16); }

// Sums over a set of colours.
struct Sums {
  uint64_t n = 0;
  uint64_t s[3] = {0, 0, 0};   // count x value
  uint64_t q[3] = {0, 0, 0};   // count x value^2
  void add(const Sums &o) {
    n += o.n;
    for (int c = 0; c < 3; ++c) s[c] += o.s[c], q[c] += o.q[c];
  }
  Sums minus(const Sums &o) const {
    Sums d = *this;
    d.n -= o.n;
    for (int c = 0; c < 3; ++c) d.s[c] -= o.s[c], d.q[c] -= o.q[c];
    return d;
  }
};

// Mean colour (four times the 6-bit mean, truncated) and the weighted error about it:
// sum of count x (v - mean / 4)^2, which is q - 2 m s + m^2 n.
void part(const Sums &p, uint8_t colour[3], uint64_t *error) {
  static const int kWeights[3] = {kRedWeight, kGreenWeight, kBlueWeight};
  unsigned __int128 e = 0;
  for (int c = 0; c < 3; ++c) {
    const uint64_t mean = p.s[c] * 4 / p.n;
    colour[c] = uint8_t(mean);
    const uint64_t m = mean / 4;
    const __int128 d = __int128(p.q[c]) - 2 * __int128(m) * p.s[c] + __int128(m) * m * p.n;
    e += (unsigned __int128)(d) * kWeights[c];
  }
  *error = uint64_t(e);
}

struct Box {
  uint32_t start, length;
  uint64_t error;
  bool error_known;
  uint8_t colour[3];
  // The best split.
  bool splittable;
  uint32_t stay;
  uint8_t colour1[3], colour2[3];
  uint64_t error1, error2;
};

// The staying test of candidate c.
inline bool stays(uint32_t c, const Rgb6 &v) {
  const uint32_t t = c & 63;
  const uint32_t lr = (c & 64) ? 63 : t, lg = (c & 128) ? 63 : t, lb = (c & 256) ? 63 : t;
  return v.r <= lr && v.g <= lg && v.b <= lb;
}

class Reducer {
 public:
  Reducer(const uint64_t *histogram, std::vector<uint32_t> &colours) : h_(histogram), list_(colours) {}

  void best_split(Box &box) {
    box.splittable = false;
    if (box.length == 1) return;  // one colour is never divided
    if (box.length == 2) {
      const Rgb6 a = rgb6(list_[box.start]), b = rgb6(list_[box.start + 1]);
      box.splittable = true;
      box.stay = 1;
      box.colour1[0] = expand(a.r), box.colour1[1] = expand(a.g), box.colour1[2] = expand(a.b);
      box.colour2[0] = expand(b.r), box.colour2[1] = expand(b.g), box.colour2[2] = expand(b.b);
      box.error1 = box.error2 = 0;
      return;
    }
    // Per kind (bits 6-8 of the candidate), sums by key.
    Sums keyed[7][64];
    Sums total;
    for (uint32_t i = box.start; i < box.start + box.length; ++i) {
      const uint32_t index = list_[i];
      const Rgb6 v = rgb6(index);
      Sums one;
      one.n = h_[index];
      const uint32_t val[3] = {v.r, v.g, v.b};
      for (int c = 0; c < 3; ++c) one.s[c] = one.n * val[c], one.q[c] = one.n * val[c] * val[c];
      total.add(one);
      for (uint32_t kind = 0; kind < 7; ++kind) {
        uint32_t key = 0;
        if (!(kind & 1)) key = v.r;
        if (!(kind & 2) && v.g > key) key = v.g;
        if (!(kind & 4) && v.b > key) key = v.b;
        keyed[kind][key].add(one);
      }
    }
    for (uint32_t kind = 0; kind < 7; ++kind)
      for (uint32_t t = 1; t < 64; ++t) keyed[kind][t].add(keyed[kind][t - 1]);
    bool found = false;
    uint64_t least = 0;
    uint32_t best = 0;
    for (uint32_t c = 0; c < 448; ++c) {  // candidates 448..511 keep every colour
      const Sums &in = keyed[c >> 6][c & 63];
      if (in.n == 0 || in.n == total.n) continue;
      uint8_t c1[3], c2[3];
      uint64_t e1, e2;
      part(in, c1, &e1);
      part(total.minus(in), c2, &e2);
      if (!found || e1 + e2 < least) {
        found = true;
        least = e1 + e2;
        best = c;
        std::copy(c1, c1 + 3, box.colour1);
        std::copy(c2, c2 + 3, box.colour2);
        box.error1 = e1;
        box.error2 = e2;
      }
    }
    if (!found) return;
    // Staying colours first: each moving colour is swapped with the last unsorted one.
    uint32_t i = box.start, j = box.start + box.length;
    while (i < j) {
      if (stays(best, rgb6(list_[i]))) {
        ++i;
      } else {
        --j;
        std::swap(list_[i], list_[j]);
      }
    }
    box.splittable = true;
    box.stay = i - box.start;
  }

 private:
  const uint64_t *h_;
  std::vector<uint32_t> &list_;
};

uint16_t distance_cost(const uint8_t *a, const uint8_t *b) {
  const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return uint16_t(std::lround(std::sqrt(double(dr * dr + dg * dg + db * db) * 10000.0)));
}

// The previous palette with each colour in its matched slot.
std::vector<uint8_t> placed(const std::vector<int32_t> &slot_of, const uint8_t *colours, const uint8_t *before,
                            uint32_t first) {
  std::vector<uint8_t> palette(before, before + 768);
  for (size_t b = 0; b < slot_of.size(); ++b)
    if (slot_of[b] >= 0) std::copy(colours + 3 * b, colours + 3 * b + 3, &palette[3 * (first + uint32_t(slot_of[b]))]);
  return palette;
}

// How much the slots change from the previous palette, weighted by their usage.
uint64_t change_cost(const std::vector<uint8_t> &palette, const uint8_t *before, uint32_t first, uint32_t slots,
                     const uint32_t *usage) {
  uint64_t total = 0;
  for (uint32_t k = 0; k < slots; ++k) {
    const uint32_t e = first + k;
    total += uint64_t(distance_cost(&palette[3 * e], before + 3 * e)) * usage[k];
  }
  return total;
}

}  // namespace

uint32_t ReducePalette(uint8_t *palette, uint64_t *histogram, uint32_t first, uint32_t count, uint32_t low,
                       uint32_t high, const uint32_t *usage, MessageCallback callback,
                       const uint32_t *counted, uint32_t counted_count) {
  GFileSquares();
  if (first >= 256 || count == 0) return 0;
  if (count > 256 - first) count = 256 - first;
  if (low > count) low = count;
  if (high > count - low) high = count - low;
  for (uint32_t e = first; e < first + low; ++e) histogram[index_of(palette + 3 * e)] = 0;
  for (uint32_t e = first + count - high; e < first + count; ++e) histogram[index_of(palette + 3 * e)] = 0;
  const uint32_t first2 = first + low, count2 = count - low - high;
  if (count2 == 0) return 0;
  // The occupied colours in increasing order.
  std::vector<uint32_t> list;
  if (counted) {
    for (uint32_t k = 0; k < counted_count; ++k)
      if (histogram[counted[k]]) list.push_back(counted[k]);
    std::sort(list.begin(), list.end());
  } else {
    for (uint32_t i = 0; i < (1u << 18); ++i)
      if (histogram[i]) list.push_back(i);
  }
  if (list.empty()) return 0;

  Reducer reducer(histogram, list);
  std::vector<Box> boxes;
  boxes.reserve(count2);
  Box whole{};
  whole.start = 0;
  whole.length = uint32_t(list.size());
  {
    Sums s;
    for (uint32_t index : list) {
      const Rgb6 v = rgb6(index);
      const uint64_t n = histogram[index];
      s.n += n, s.s[0] += n * v.r, s.s[1] += n * v.g, s.s[2] += n * v.b;
    }
    for (int c = 0; c < 3; ++c) whole.colour[c] = uint8_t(s.s[c] * 4 / s.n);
  }
  whole.error_known = false;
  boxes.push_back(whole);
  reducer.best_split(boxes[0]);
  while (boxes.size() < count2) {
    if (callback) {
      char text[64];
      std::snprintf(text, sizeof text, "Reducing the number of colors (%u%%)...",
                    uint32_t((boxes.size() - 1) * 100 / count2 + 1));
      if (OLMMessage(callback, boxes.size() == 1 ? OLM_MESSAGE_FIRST : OLM_MESSAGE_NOTICE, "%s", text)) break;
    }
    // The box whose split gains most; box 0 before its first division always goes first.
    int64_t best = -1;
    __int128 most = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box &b = boxes[i];
      if (!b.splittable) continue;
      if (!b.error_known) {
        best = int64_t(i);
        break;
      }
      const __int128 gain = __int128(b.error) - b.error1 - b.error2;
      if (best < 0 || gain > most) best = int64_t(i), most = gain;
    }
    if (best < 0 || (boxes[size_t(best)].error_known && most <= 0)) break;
    Box &d = boxes[size_t(best)];
    Box moved{};
    moved.start = d.start + d.stay;
    moved.length = d.length - d.stay;
    moved.error = d.error2;
    moved.error_known = true;
    std::copy(d.colour2, d.colour2 + 3, moved.colour);
    d.length = d.stay;
    d.error = d.error1;
    d.error_known = true;
    std::copy(d.colour1, d.colour1 + 3, d.colour);
    reducer.best_split(d);
    boxes.push_back(moved);
    reducer.best_split(boxes.back());
  }

  const uint32_t made = uint32_t(boxes.size());
  std::vector<uint8_t> colours(3 * size_t(made));
  for (uint32_t b = 0; b < made; ++b) std::copy(boxes[b].colour, boxes[b].colour + 3, &colours[3 * b]);

  OLMMessage(callback, OLM_MESSAGE_FIRST, "Minimizing palette changes...");
  std::vector<uint16_t> cost(size_t(made) * count2);
  for (uint32_t b = 0; b < made; ++b)
    for (uint32_t k = 0; k < count2; ++k) cost[size_t(b) * count2 + k] = distance_cost(&colours[3 * b], palette + 3 * (first2 + k));
  std::vector<uint32_t> slot_usage(count2);
  for (uint32_t k = 0; k < count2; ++k) slot_usage[k] = usage ? usage[first2 + k] : 0;
  const SlotCosts costs{made, count2, cost.data(), slot_usage.data()};
  const std::vector<uint8_t> by_colour = placed(MatchColours(costs, true), colours.data(), palette, first2);
  const std::vector<uint8_t> by_slot = placed(MatchColours(costs, false), colours.data(), palette, first2);
  const std::vector<uint8_t> &chosen =
      change_cost(by_colour, palette, first2, count2, slot_usage.data()) <
              change_cost(by_slot, palette, first2, count2, slot_usage.data())
          ? by_colour
          : by_slot;
  std::copy(chosen.begin() + 3 * first2, chosen.begin() + 3 * (first2 + count2), palette + 3 * first2);
  return made;
}
