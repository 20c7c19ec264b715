/*
 * Reads the colour table out of a bitmap-style video format and overwrites its entries from
 * palette-change data, bounding every count by the bytes actually present.
 */
#include "platform/avi/avi_palette.h"

#include <algorithm>

#include "platform/avi/avi_internal.h"

namespace zuvo_avi {

PaletteView palette_of_format(const uint8_t *format, uint32_t size) {
  if (size < 40) return {0, 0};
  uint32_t header = get32(format), bits = get16(format + 14), used = get32(format + 32);
  if (bits > 8 || header < 40 || header > size) return {header, 0};
  // Example: 8 bits with a used count of 0 declare 256 colours; a 552-byte format with a 40-byte
  // header then holds (552 - 40) / 4 = 128.
  uint32_t declared = used ? std::min<uint32_t>(used, 256) : 1u << bits;
  return {header, std::min(declared, (size - header) / 4)};
}

void apply_palette_change(const uint8_t *data, uint32_t size, uint8_t *palette, uint32_t count) {
  while (size >= 4) {
    uint32_t first = data[0], entries = data[1] ? data[1] : 256;
    uint32_t n = std::min(entries, (size - 4) / 4);
    const uint8_t *e = data + 4;
    for (uint32_t i = 0; i < n; i++, e += 4) {
      uint32_t index = first + i;
      if (index >= count) break;
      uint8_t *q = palette + 4 * index;
      // Entries arrive red, green, blue and are stored blue, green, red.
      q[0] = e[2];
      q[1] = e[1];
      q[2] = e[0];
      q[3] = 0;
    }
    uint32_t used = 4 + 4 * n;
    data += used;
    size -= used;
    // A record cut short by the data's end stops the walk.
    if (n < entries) break;
  }
}

}  // namespace zuvo_avi
