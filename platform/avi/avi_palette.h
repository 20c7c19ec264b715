// Palettes inside a video format and the palette-change chunks that modify them.
#ifndef ZUVO_PLATFORM_AVI_PALETTE_H
#define ZUVO_PLATFORM_AVI_PALETTE_H

#include <cstdint>

namespace zuvo_avi {

struct PaletteView {
  uint32_t offset;  // of the first colour entry in the format
  uint32_t count;   // entries present: the declared colours, bounded by the format's bytes
};

// The colour table of a bitmap header of at most 8 bits; count 0 when there is none.
PaletteView palette_of_format(const uint8_t *format, uint32_t size);

// Applies the changes of a palette-change chunk (first entry, entry count with 0 meaning 256,
// flags, then red, green, blue, flags per entry; several may follow each other) to a table of
// count colour entries (blue, green, red, 0).  Entries beyond count are ignored.
void apply_palette_change(const uint8_t *data, uint32_t size, uint8_t *palette, uint32_t count);

}  // namespace zuvo_avi

#endif
