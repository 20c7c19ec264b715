// The matchings of new colours to palette slots against the plain matching of
// palette_reference.h, which looks at every colour and slot again at each step, on random costs
// and usages with many equal products, costs and distances, so that every tie rule decides.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/input/palette_match.h"
#include "tests/media/palette_reference.h"

namespace {

struct Costs {
  uint32_t colours, slots;
  std::vector<uint16_t> flat;  // colour-major
  std::vector<uint32_t> usage;
};

// How the costs vary: each its own, or one per colour (a palette of one colour, all its slots
// alike), or one per slot, or one per colour but for a few.
enum class Shape { kAny, kByColour, kBySlot, kByColourMostly };

// costs in [0, cost_levels), usages 0 in zero_share of the slots, else in [1, usage_levels].
Costs RandomCosts(std::mt19937 &rng, uint32_t colours, uint32_t slots, uint32_t cost_levels, uint32_t usage_levels,
                  double zero_share, Shape shape) {
  Costs c{colours, slots, std::vector<uint16_t>(size_t(colours) * slots), std::vector<uint32_t>(slots)};
  for (uint16_t &v : c.flat) v = uint16_t(rng() % cost_levels);
  if (shape != Shape::kAny) {
    std::vector<uint16_t> by_colour(colours), by_slot(slots);
    for (uint16_t &v : by_colour) v = uint16_t(rng() % cost_levels);
    for (uint16_t &v : by_slot) v = uint16_t(rng() % cost_levels);
    for (uint32_t b = 0; b < colours; ++b) {
      for (uint32_t k = 0; k < slots; ++k) {
        uint16_t &v = c.flat[size_t(b) * slots + k];
        if (shape == Shape::kBySlot)
          v = by_slot[k];
        else if (shape == Shape::kByColour || rng() % 20 != 0)
          v = by_colour[b];
      }
    }
  }
  std::uniform_real_distribution<double> share(0, 1);
  for (uint32_t &u : c.usage) u = share(rng) < zero_share ? 0 : 1 + rng() % usage_levels;
  return c;
}

// The reference's slot of each colour: colour b is written as (b, 1, 2) into a black palette.
std::vector<int32_t> ReferenceMatch(const Costs &c, bool colour_major) {
  std::vector<uint8_t> colours;
  for (uint32_t b = 0; b < c.colours; ++b) colours.insert(colours.end(), {uint8_t(b), 1, 2});
  std::vector<std::vector<uint16_t>> cost(c.colours, std::vector<uint16_t>(c.slots));
  for (uint32_t b = 0; b < c.colours; ++b)
    for (uint32_t k = 0; k < c.slots; ++k) cost[b][k] = c.flat[size_t(b) * c.slots + k];
  palref::Match m;
  m.placed.assign(c.colours, 0);
  m.used.assign(c.slots, 0);
  m.palette.assign(768, 0);
  while (!m.done) palref::Step(m, colour_major, colours, c.colours, 0, c.slots, cost, c.usage.data());
  std::vector<int32_t> slot_of(c.colours, -1);
  for (uint32_t k = 0; k < c.slots; ++k)
    if (m.palette[3 * k + 1] == 1) slot_of[m.palette[3 * k]] = int32_t(k);
  return slot_of;
}

TEST(PaletteMatch, EqualsThePlainMatching) {
  struct Case {
    uint32_t colours, slots, cost_levels, usage_levels;
    double zero_share;
    int seeds;
    Shape shape = Shape::kAny;
  } cases[] = {
      {1, 1, 3, 2, 0.5, 4},      {1, 6, 2, 2, 0.5, 4},       {6, 1, 2, 2, 0.5, 4},
      {5, 9, 2, 3, 0.3, 400},    {9, 5, 2, 3, 0.3, 400},      {12, 12, 1, 1, 1.0, 4},  // all products 0
      {20, 20, 3, 1, 0.0, 20},   {30, 17, 4, 4, 0.5, 20},    {17, 30, 4, 4, 0.5, 20},
      {64, 64, 2, 2, 0.8, 10},   {100, 150, 8, 3, 0.6, 5},   {150, 100, 50, 1000, 0.2, 5},
      {236, 236, 3, 2, 0.9, 2},  {256, 256, 60000, 5000, 0.1, 1},
      // Level rows or columns and alike neighbours, with every usage 0, one usage not 0, or
      // usages that differ.
      {104, 236, 2000, 1, 1.0, 2, Shape::kByColour},   {236, 104, 2000, 1, 1.0, 2, Shape::kByColour},
      {256, 256, 40, 1, 1.0, 1, Shape::kByColour},     {256, 256, 40, 1, 0.0, 1, Shape::kByColour},
      {40, 60, 3, 1, 1.0, 10, Shape::kByColour},       {60, 40, 3, 1, 0.0, 10, Shape::kBySlot},
      {40, 60, 5, 1, 1.0, 10, Shape::kBySlot},         {150, 200, 1000, 1, 1.0, 2, Shape::kByColourMostly},
      {200, 150, 6, 1, 0.0, 2, Shape::kByColourMostly}, {80, 120, 5, 3, 0.5, 5, Shape::kByColour},
      {120, 80, 5, 3, 0.5, 5, Shape::kBySlot},
  };
  std::mt19937 rng(23);
  for (const Case &c : cases) {
    for (int seed = 0; seed < c.seeds; ++seed) {
      const Costs costs = RandomCosts(rng, c.colours, c.slots, c.cost_levels, c.usage_levels, c.zero_share, c.shape);
      const SlotCosts s{costs.colours, costs.slots, costs.flat.data(), costs.usage.data()};
      for (bool colour_major : {true, false}) {
        ASSERT_EQ(MatchColours(s, colour_major), ReferenceMatch(costs, colour_major))
            << c.colours << " colours, " << c.slots << " slots, seed " << seed
            << (colour_major ? ", colour-major" : ", slot-major");
      }
    }
  }
}

}  // namespace
