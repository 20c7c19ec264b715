// The palette reduction's greedy matchings of new colours to palette slots.  At each step every
// chooser (a colour, or a slot in the slot-major matching) has a best free partner, the one of
// least product cost x usage; the chooser whose best product is largest is placed, unless the
// runner-up's pair overrides it.
#ifndef ZUVO_MEDIA_INPUT_PALETTE_MATCH_H
#define ZUVO_MEDIA_INPUT_PALETTE_MATCH_H

#include <cstdint>
#include <vector>

struct SlotCosts {
  uint32_t colours, slots;  // at most 256 each
  const uint16_t *cost;     // cost[b * slots + k]: the change when colour b takes slot k
  const uint32_t *usage;    // per slot: the previous frame's pixels of that slot
};

// The slot each colour takes (-1: none, once the slots ran out), choosing among colours
// (colour_major) or among slots.
std::vector<int32_t> MatchColours(const SlotCosts &costs, bool colour_major);

#endif
