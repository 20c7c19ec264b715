// The colour cache of 8-bit output from deeper sources: the nearest palette entry of each 18-bit
// colour, searched once.  Its block, the record's own, lists the entries filled since it was
// last cleared, so that a clearing at a palette change touches only those: a whole clearing of
// its 512 KB cost more than the searches.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"

namespace {

constexpr uint32_t kColours = 1u << 18;

// g->colour_cache points at entries.
struct CacheBlock {
  uint16_t entries[kColours];  // 0: not searched yet; else 256 + the palette entry
  uint32_t filled_count;
  uint32_t filled[kColours];   // the entries filled since the last clearing
};

CacheBlock *block_of(const GFile *g) { return reinterpret_cast<CacheBlock *>(g->colour_cache); }

void clear(CacheBlock *b) {
  for (uint32_t i = 0; i < b->filled_count; ++i) b->entries[b->filled[i]] = 0;
  b->filled_count = 0;
}

CacheBlock *new_block() {
  auto *b = static_cast<CacheBlock *>(utilmalloc(sizeof(CacheBlock)));
  if (b) {
    std::memset(b->entries, 0, sizeof b->entries);
    b->filled_count = 0;
  }
  return b;
}

}  // namespace

uint32_t GFileNearestEntry(const GFile *g, uint32_t index) {
  const uint16_t *sq = GFileSquares();
  const uint32_t r = index >> 12 & 63, gr = index >> 6 & 63, b = index & 63;
  const uint8_t *p = g->output_palette + 3 * g->first_index;
  uint32_t best = 0, least = UINT32_MAX;
  for (uint32_t j = 0; j < g->colour_count; ++j, p += 3) {
    const uint32_t cost = uint32_t(sq[r * 64 + p[0] / 4]) + sq[gr * 64 + p[1] / 4] + sq[b * 64 + p[2] / 4];
    if (cost < least) {
      least = cost;
      best = j;
      if (cost == 0) break;
    }
  }
  return g->first_index + best;
}

void GFilePrepareCache(GFile *g, int changed) {
  utilfree(g->remap);
  g->remap = nullptr;
  if (!g->colour_cache) {
    CacheBlock *b = new_block();
    g->colour_cache = b ? b->entries : nullptr;
  } else if (changed) {
    clear(block_of(g));
  }
}

uint8_t GFileFillCache(const GFile *g, uint32_t index) {
  CacheBlock *b = block_of(g);
  const uint32_t entry = GFileNearestEntry(g, index);
  b->entries[index] = uint16_t(entry + 256);
  b->filled[b->filled_count++] = index;
  return uint8_t(entry);
}

void GFileReleaseCache(GFile *g) {
  utilfree(block_of(g));
  g->colour_cache = nullptr;
}
