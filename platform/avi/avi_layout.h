// Where the parts of an AVI file lie, as the RIFF walk finds them, and the index builders.
#ifndef ZUVO_PLATFORM_AVI_LAYOUT_H
#define ZUVO_PLATFORM_AVI_LAYOUT_H

#include <cstdint>
#include <vector>

#include "platform/avi/avi_internal.h"
#include "platform/files/block_reader.h"

namespace zuvo_avi {

using zuvo_files::BlockReader;

struct MoviList {
  uint64_t start;  // position of the 'movi' list type; idx1 offsets may count from here
  uint64_t end;    // end of the list's data, within the file
};

struct Layout {
  std::vector<MoviList> movi;  // the first RIFF's list first, then one per AVIX list
  uint64_t idx1_offset = 0;    // of the idx1 data
  uint32_t idx1_size = 0;
  bool has_idx1 = false;
  std::vector<std::vector<uint8_t>> indx;  // each stream's indx chunk (empty when none)
};

inline bool is_hex(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline uint32_t hex_value(uint8_t c) {
  return c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
}
// The stream number of a chunk id "nnxx", or -1 when the id names no stream.
inline int32_t stream_of_id(uint32_t id) {
  uint8_t a = uint8_t(id), b = uint8_t(id >> 8);
  if (!is_hex(a) || !is_hex(b)) return -1;
  return int32_t(hex_value(a) * 16 + hex_value(b));
}
inline bool is_palette_change(uint32_t id) { return uint8_t(id >> 16) == 'p' && uint8_t(id >> 24) == 'c'; }

// Each fills the chunks (and palette changes) of the file's streams; false when the index is
// missing or damaged, with the streams left empty.
bool index_from_odml(AVIFILE *file, BlockReader &reader, const Layout &layout);
bool index_from_idx1(AVIFILE *file, BlockReader &reader, const Layout &layout);
// Walks the movi lists.  only_empty: fills only streams that have no chunks yet.
// palettes_only: records only palette changes (beside an OpenDML index).
void index_from_scan(AVIFILE *file, BlockReader &reader, const Layout &layout, bool only_empty,
                     bool palettes_only);

}  // namespace zuvo_avi

#endif
