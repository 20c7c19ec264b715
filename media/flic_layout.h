// The FLIC file layout that the reader and the writer share: magic numbers, header offsets,
// chunk types and little-endian byte access.
#ifndef ZUVO_MEDIA_FLIC_LAYOUT_H
#define ZUVO_MEDIA_FLIC_LAYOUT_H

#include <cstdint>

namespace flic {

constexpr uint16_t kMagicFli = 0xAF11;
constexpr uint16_t kMagicFlc = 0xAF12;
constexpr uint16_t kFrameMagic = 0xF1FA;

constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kFrameHeaderSize = 16;
constexpr uint32_t kChunkHeaderSize = 6;

// Header fields (byte offsets).
constexpr uint32_t kSizeAt = 0;
constexpr uint32_t kMagicAt = 4;
constexpr uint32_t kFramesAt = 6;
constexpr uint32_t kWidthAt = 8;
constexpr uint32_t kHeightAt = 10;
constexpr uint32_t kDepthAt = 12;
constexpr uint32_t kFlagsAt = 14;
constexpr uint32_t kSpeedAt = 16;
constexpr uint32_t kCreatorAt = 26;
constexpr uint32_t kAspectXAt = 38;
constexpr uint32_t kAspectYAt = 40;
constexpr uint32_t kFrame1At = 80;
constexpr uint32_t kFrame2At = 84;

// Chunk types.
constexpr uint16_t kColor256 = 4;
constexpr uint16_t kDeltaFlc = 7;
constexpr uint16_t kColor64 = 11;
constexpr uint16_t kDeltaFli = 12;
constexpr uint16_t kBlack = 13;
constexpr uint16_t kByteRun = 15;
constexpr uint16_t kCopy = 16;

// The largest width and height that are read and written.  DELTA_FLC skips lines with one
// word of at most 16,384, so every height up to this limit can be coded.
constexpr uint32_t kMaxSide = 8192;

// The reader's header check: the frame period in 1/100000 s of a file with this 128-byte
// header, with *first_frame the offset of its first frame, or 0 for a header it refuses (an
// unknown magic, a side out of range, an FLC of other than 8 bits).
int64_t header_period(const uint8_t *h, uint32_t *first_frame);

inline uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

}  // namespace flic

#endif
