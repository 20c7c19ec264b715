// The line converters of GFileGet: a source line into 32-bit output pixels, or into palette
// indices as they are, through the remap table or through the colour cache.
#include <cstring>

#include "media/input/gfile_internal.h"

namespace {

// Reads a little-endian 5-5-5 pixel, ignores the top bit, and shifts each channel left by 3 into
// its byte. For example, 0x7FFF gives 0xF8F8F8.
void true_16(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x) {
    const uint32_t p = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
    out[x] = ((p & 0x1F) << 3) | ((p >> 5 & 0x1F) << 11) | ((p >> 10 & 0x1F) << 19);
  }
}
// The three source bytes fill the low three bytes of the output word, and the top byte is 0.
void true_24(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x)
    out[x] = uint32_t(src[3 * x]) | uint32_t(src[3 * x + 1]) << 8 | uint32_t(src[3 * x + 2]) << 16;
}
void true_32(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) { std::memcpy(dst, src, size_t(n) * 4); }
// Used when alpha is not wanted: the fourth byte of each pixel is cleared to 0.
void true_32_no_alpha(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x) {
    uint32_t p;
    std::memcpy(&p, src + 4 * size_t(x), 4);
    out[x] = p & 0xFFFFFFu;
  }
}
void true_8(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  uint32_t *out = reinterpret_cast<uint32_t *>(dst);
  for (uint32_t x = 0; x < n; ++x) {
    // Each palette entry is three bytes, placed in reverse order. For example, the entry (10, 20,
    // 30) gives 0x0A141E.
    const uint8_t *c = g->source_palette + 3 * src[x];
    out[x] = uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16;
  }
}

// The palette entry of the range nearest to an 18-bit colour, searched once per colour.
inline uint8_t cached(const GFile *g, uint32_t index) {
  // The cache holds 0 for a colour not yet searched, else 256 plus the entry. A value of at least
  // 256 is therefore a hit, and a miss is searched and recorded by GFileFillCache. colour_cache
  // must already be set.
  const uint16_t e = g->colour_cache[index];
  return e >= 256 ? uint8_t(e - 256) : GFileFillCache(g, index);
}
void cache_16(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint32_t p = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
    // Each 5-bit channel is doubled to 6 bits, with bits 10-14 going to the top of the 18-bit
    // index. For example, 0x7FFF gives 62<<12 | 62<<6 | 62.
    dst[x] = cached(g, ((p >> 10 & 0x1F) * 2) << 12 | ((p >> 5 & 0x1F) * 2) << 6 | (p & 0x1F) * 2);
  }
}
void cache_24(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint8_t *p = src + 3 * size_t(x);
    // The top 6 bits of each byte form the index, with byte 2 highest.
    dst[x] = cached(g, uint32_t(p[2] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | uint32_t(p[0] >> 2));
  }
}
void cache_32(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint8_t *p = src + 4 * size_t(x);
    dst[x] = cached(g, uint32_t(p[2] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | uint32_t(p[0] >> 2));
  }
}

}  // namespace

GFileLineConverter GFileTrueColourConverter(const GFile *g) {
  // Any depth other than 16, 24 or 32 is read as 8-bit palette indices.
  switch (g->line_depth) {
    case 16: return true_16;
    case 24: return true_24;
    case 32: return g->alpha_wanted ? true_32 : true_32_no_alpha;
    default: return true_8;
  }
}

void GFileCopyIndices(const GFile *, uint8_t *dst, const uint8_t *src, uint32_t n) { std::memcpy(dst, src, n); }
void GFileRemapIndices(const GFile *g, uint8_t *dst, const uint8_t *src, uint32_t n) {
  // remap maps each source index to an output index, so it needs 256 entries.
  for (uint32_t x = 0; x < n; ++x) dst[x] = g->remap[src[x]];
}

GFileLineConverter GFileCacheConverter(const GFile *g) {
  // Any depth other than 16 or 24 falls to cache_32.
  return g->line_depth == 16 ? cache_16 : g->line_depth == 24 ? cache_24 : cache_32;
}

