// A plain palette reduction for tests: every split candidate rescans its box's colours, and
// every matching step looks at every colour and slot again.  Slow, and written to be read.
#ifndef ZUVO_TESTS_MEDIA_PALETTE_REFERENCE_H
#define ZUVO_TESTS_MEDIA_PALETTE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace palref {

// R, G and B unpack an 18-bit colour index of 6 bits per channel, red highest: red 1, green 2,
// blue 3 is 1<<12 | 2<<6 | 3 = 4227.
inline uint32_t R(uint32_t i) { return i >> 12 & 63; }
inline uint32_t G(uint32_t i) { return i >> 6 & 63; }
inline uint32_t B(uint32_t i) { return i & 63; }
// When a < b the unsigned difference wraps, but its square modulo 2^32 still equals (a - b)^2, so
// the order of the arguments does not matter.
inline uint32_t Sq(uint32_t a, uint32_t b) { return (a - b) * (a - b); }
// Widens 6 bits to 8 by repeating the top bits in the low ones: 0 gives 0, 32 gives 130, 63 gives
// 255.
inline uint8_t Expand(uint32_t v) { return uint8_t(v * 4 + v / 16); }

struct Part {
  uint8_t colour[3];
  uint64_t error;
};

// Mean (4 x the 6-bit mean) and the weighted error of the colours list[from, to).
inline Part Measure(const std::vector<uint32_t> &list, const uint64_t *h, const std::vector<uint32_t> &idx) {
  // Each colour counts h[list[i]] times. The colour is 4 x the weighted 6-bit mean, rounded down,
  // and the error is taken against that mean divided back to 6 bits, weighted 30, 58 and 12 for
  // red, green and blue. With red 1 seen once and red 2 seen three times, s = 7, n = 4 and the
  // colour is 7, whose 6-bit mean is 1.
  uint64_t n = 0, s[3] = {0, 0, 0};
  for (uint32_t i : idx) {
    n += h[list[i]];
    s[0] += h[list[i]] * R(list[i]), s[1] += h[list[i]] * G(list[i]), s[2] += h[list[i]] * B(list[i]);
  }
  Part p;
  for (int c = 0; c < 3; ++c) p.colour[c] = uint8_t(s[c] * 4 / n);
  p.error = 0;
  for (uint32_t i : idx) {
    const uint32_t v = list[i];
    p.error += (30ull * Sq(R(v), p.colour[0] / 4) + 58ull * Sq(G(v), p.colour[1] / 4) +
                12ull * Sq(B(v), p.colour[2] / 4)) * h[v];
  }
  return p;
}

// Describes list[start, start + length). can tells whether Split found two parts; stay is how many
// colours at the front of the slice form part a, and a and b are the two parts measured.
struct Box {
  uint32_t start, length;
  uint64_t error;
  bool known;
  uint8_t colour[3];
  bool can;
  uint32_t stay;
  Part a, b;
};

// The low 6 bits of c are a threshold t, and bits 6, 7 and 8 free red, green and blue from it. For
// c = 64 + 10, red is free and green and blue must be at most 10.
inline bool Stays(uint32_t c, uint32_t v) {
  const uint32_t t = c % 64;
  return R(v) <= ((c & 64) ? 63 : t) && G(v) <= ((c & 128) ? 63 : t) && B(v) <= ((c & 256) ? 63 : t);
}

// A single colour cannot split. Two colours split into one each, at their exact expanded colours
// with no error. Larger boxes try all 512 candidates and keep the first with the least summed
// error, because the comparison is strict.
inline void Split(Box &box, std::vector<uint32_t> &list, const uint64_t *h) {
  box.can = false;
  if (box.length == 1) return;
  if (box.length == 2) {
    const uint32_t x = list[box.start], y = list[box.start + 1];
    box.can = true;
    box.stay = 1;
    box.a = {{Expand(R(x)), Expand(G(x)), Expand(B(x))}, 0};
    box.b = {{Expand(R(y)), Expand(G(y)), Expand(B(y))}, 0};
    return;
  }
  bool found = false;
  uint64_t least = 0;
  uint32_t best = 0;
  for (uint32_t c = 0; c < 512; ++c) {
    std::vector<uint32_t> in, out;
    for (uint32_t i = box.start; i < box.start + box.length; ++i) (Stays(c, list[i]) ? in : out).push_back(i);
    if (in.empty() || out.empty()) continue;
    Part a = Measure(list, h, in), b = Measure(list, h, out);
    if (!found || a.error + b.error < least) {
      found = true;
      least = a.error + b.error;
      best = c;
      box.a = a;
      box.b = b;
    }
  }
  if (!found) return;
  // Moves the colours that stay to the front of the slice. Order within each part is lost, which
  // Measure does not depend on.
  uint32_t i = box.start, j = box.start + box.length;
  while (i < j) {
    if (Stays(best, list[i])) {
      ++i;
    } else {
      --j;
      std::swap(list[i], list[j]);
    }
  }
  box.can = true;
  box.stay = i - box.start;
}

// Euclidean distance in 8-bit RGB times 100, rounded: channel differences of 3 and 4 give d = 25
// and a cost of 500. The largest d, 195075, gives 44167, which fits in 16 bits.
inline uint16_t Cost(const uint8_t *a, const uint8_t *b) {
  const int d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
  return uint16_t(std::lround(std::sqrt(double(d) * 10000.0)));
}

// placed is kept per colour and used per slot. palette is the full 768-byte palette being filled.
struct Match {
  std::vector<uint8_t> placed, used, palette;
  bool done = false;
};

// One step of a matching; colour_major chooses among colours, else among slots.
inline void Step(Match &m, bool colour_major, const std::vector<uint8_t> &colours, uint32_t made, uint32_t first,
                 uint32_t slots, const std::vector<std::vector<uint16_t>> &cost, const uint32_t *usage) {
  // A slot whose usage is 0 gives a product of 0 for every colour.
  auto P = [&](uint32_t b, uint32_t k) { return uint64_t(cost[b][k]) * usage[k]; };
  auto Gap = [](uint32_t b, uint32_t k) { return b > k ? b - k : k - b; };
  // (b, k) before (b2, k2) as the least product.
  auto Less = [&](uint32_t b, uint32_t k, uint32_t b2, uint32_t k2) {
    // Among equal products, colour-major order prefers the busier slot, then the lower cost, then
    // the smaller gap between the colour's and the slot's numbers.
    if (P(b, k) != P(b2, k2)) return P(b, k) < P(b2, k2);
    if (colour_major && usage[k] != usage[k2]) return usage[k] > usage[k2];
    if (cost[b][k] != cost[b2][k2]) return cost[b][k] < cost[b2][k2];
    return Gap(b, k) < Gap(b2, k2);
  };
  // Ranks the pairs for the step's choice: the larger product wins, then the larger usage, the
  // lower cost and the smaller gap.
  auto More = [&](uint32_t b, uint32_t k, uint32_t b2, uint32_t k2) {
    if (P(b, k) != P(b2, k2)) return P(b, k) > P(b2, k2);
    if (usage[k] != usage[k2]) return usage[k] > usage[k2];
    if (cost[b][k] != cost[b2][k2]) return cost[b][k] < cost[b2][k2];
    return Gap(b, k) < Gap(b2, k2);
  };
  // True when (b2, k2) outranks (b, k). The order of keys is that of More, except that on equal
  // cost the higher cost wins.
  auto Over = [&](uint32_t b, uint32_t k, uint32_t b2, uint32_t k2) {
    if (P(b2, k2) != P(b, k)) return P(b2, k2) > P(b, k);
    if (usage[k2] != usage[k]) return usage[k2] > usage[k];
    if (cost[b2][k2] != cost[b][k]) return cost[b2][k2] > cost[b][k];
    return Gap(b2, k2) < Gap(b, k);
  };
  // Each side's best partner.
  const uint32_t n = colour_major ? made : slots;
  // For each open colour (or slot), best is its least-product open partner. If any open one has no
  // partner left, the matching ends.
  std::vector<int> best(n, -1);
  int chosen = -1;
  for (uint32_t x = 0; x < n; ++x) {
    if (colour_major ? m.placed[x] : m.used[x]) continue;
    for (uint32_t y = 0; y < (colour_major ? slots : made); ++y) {
      if (colour_major ? m.used[y] : m.placed[y]) continue;
      const uint32_t b = colour_major ? x : y, k = colour_major ? y : x;
      const uint32_t bb = colour_major ? x : uint32_t(best[x]), kk = colour_major ? uint32_t(best[x]) : x;
      if (best[x] < 0 || Less(b, k, bb, kk)) best[x] = int(y);
    }
    if (best[x] < 0) {
      m.done = true;
      return;
    }
  }
  auto pair = [&](uint32_t x, uint32_t *b, uint32_t *k) {
    *b = colour_major ? x : uint32_t(best[x]);
    *k = colour_major ? uint32_t(best[x]) : x;
  };
  // chosen is the open side whose best pair ranks highest under More.
  for (uint32_t x = 0; x < n; ++x) {
    if (best[x] < 0) continue;
    uint32_t b, k, b2, k2;
    pair(x, &b, &k);
    if (chosen >= 0) pair(uint32_t(chosen), &b2, &k2);
    if (chosen < 0 || More(b, k, b2, k2)) chosen = int(x);
  }
  if (chosen < 0) {
    m.done = true;
    return;
  }
  uint32_t cb, ck;
  pair(uint32_t(chosen), &cb, &ck);
  int second = -1;
  // second is the runner-up under More, found among all but chosen.
  for (uint32_t x = 0; x < n; ++x) {
    if (best[x] < 0 || int(x) == chosen) continue;
    uint32_t b, k, b2, k2;
    pair(x, &b, &k);
    if (second >= 0) pair(uint32_t(second), &b2, &k2);
    if (second < 0 || More(b, k, b2, k2)) second = int(x);
  }
  // When the runner-up's pair outranks chosen's under Over, chosen's colour takes the runner-up's
  // slot.
  if (second >= 0) {
    uint32_t b2, k2;
    pair(uint32_t(second), &b2, &k2);
    if (Over(cb, ck, b2, k2)) ck = k2;
  }
  for (int c = 0; c < 3; ++c) m.palette[3 * (first + ck) + c] = colours[3 * cb + c];
  m.placed[cb] = 1;
  m.used[ck] = 1;
}

// Zeroes the counts of the colours in the low and high reserved entries, so only the middle c2
// slots are refilled. Returns the number of boxes made, or 0 when no colour or no slot is left.
inline uint32_t Reduce(uint8_t *palette, std::vector<uint64_t> h, uint32_t first, uint32_t count, uint32_t low,
                       uint32_t high, const uint32_t *usage) {
  // Maps an 8-bit palette entry to an 18-bit index by dropping each channel's two low bits.
  auto index = [](const uint8_t *p) { return uint32_t(p[0] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | (p[2] >> 2); };
  for (uint32_t e = first; e < first + low; ++e) h[index(palette + 3 * e)] = 0;
  for (uint32_t e = first + count - high; e < first + count; ++e) h[index(palette + 3 * e)] = 0;
  const uint32_t f2 = first + low, c2 = count - low - high;
  std::vector<uint32_t> list;
  for (uint32_t i = 0; i < (1u << 18); ++i)
    if (h[i]) list.push_back(i);
  if (list.empty() || c2 == 0) return 0;
  std::vector<Box> boxes(1);
  boxes[0].start = 0;
  boxes[0].length = uint32_t(list.size());
  std::vector<uint32_t> all(list.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  Part whole = Measure(list, h.data(), all);
  for (int c = 0; c < 3; ++c) boxes[0].colour[c] = whole.colour[c];
  boxes[0].known = false;
  Split(boxes[0], list, h.data());
  // The one box not yet measured, the first, is split first. After that the box with the largest
  // gain wins, the earliest on ties, and splitting stops when no box can split or the best gain is
  // at most 0.
  while (boxes.size() < c2) {
    int best = -1;
    int64_t most = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (!boxes[i].can) continue;
      if (!boxes[i].known) {
        best = int(i);
        break;
      }
      const int64_t gain = int64_t(boxes[i].error) - int64_t(boxes[i].a.error) - int64_t(boxes[i].b.error);
      if (best < 0 || gain > most) best = int(i), most = gain;
    }
    if (best < 0 || (boxes[size_t(best)].known && most <= 0)) break;
    Box &d = boxes[size_t(best)];
    // d keeps part a in place. moved takes part b, which the partition left at the end of d's
    // slice.
    Box moved{};
    moved.start = d.start + d.stay;
    moved.length = d.length - d.stay;
    moved.error = d.b.error;
    moved.known = true;
    for (int c = 0; c < 3; ++c) moved.colour[c] = d.b.colour[c];
    d.length = d.stay;
    d.error = d.a.error;
    d.known = true;
    for (int c = 0; c < 3; ++c) d.colour[c] = d.a.colour[c];
    Split(d, list, h.data());
    boxes.push_back(moved);
    Split(boxes.back(), list, h.data());
  }
  const uint32_t made = uint32_t(boxes.size());
  std::vector<uint8_t> colours;
  for (const Box &b : boxes) colours.insert(colours.end(), b.colour, b.colour + 3);
  std::vector<std::vector<uint16_t>> cost(made, std::vector<uint16_t>(c2));
  for (uint32_t b = 0; b < made; ++b)
    for (uint32_t k = 0; k < c2; ++k) cost[b][k] = Cost(&colours[3 * b], palette + 3 * (f2 + k));
  std::vector<uint32_t> u(c2);
  for (uint32_t k = 0; k < c2; ++k) u[k] = usage[f2 + k];
  Match a, b;
  for (Match *m : {&a, &b}) {
    m->placed.assign(made, 0);
    m->used.assign(c2, 0);
    m->palette.assign(palette, palette + 768);
  }
  // Runs a colour-major and a slot-major matching side by side until both are done.
  while (!a.done || !b.done) {
    if (!a.done) Step(a, true, colours, made, f2, c2, cost, u.data());
    if (!b.done) Step(b, false, colours, made, f2, c2, cost, u.data());
  }
  // Sums each slot's cost of change from the old palette, weighted by the slot's usage. On equal
  // totals the slot-major result wins, because the comparison is strict.
  auto change = [&](const Match &m) {
    uint64_t t = 0;
    for (uint32_t k = 0; k < c2; ++k) t += uint64_t(Cost(&m.palette[3 * (f2 + k)], palette + 3 * (f2 + k))) * u[k];
    return t;
  };
  const Match &w = change(a) < change(b) ? a : b;
  for (uint32_t e = f2; e < f2 + c2; ++e)
    for (int c = 0; c < 3; ++c) palette[3 * e + c] = w.palette[3 * e + c];
  return made;
}

}  // namespace palref

#endif
