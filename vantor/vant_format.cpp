/* Header checks, palette chunks and the chunk walk of a frame. */
#include "vantor/vant_format.h"

#include <cstring>

// Reads and checks the fixed header of a Vantor file, turns a frame rate into a period, applies
// palette chunks and splits a frame into its palette chunk, sound chunks and video stream. The
// header checks bound each count and size by the bytes the file holds, so later reads sized from
// them stay inside it. VantWalkFrame only locates chunks; applying a palette chunk is a separate
// call that widens each 6-bit component through VantT.
const uint8_t VantT[64] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
                           65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
                           130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
                           195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

const uint16_t VantRun[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,   16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  29,  30,  31,   32,
                              33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  46,  47,   48,
                              49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// Each reason has a text; a value outside the enum falls through to the final return.
const char *VantErrorText(VantError error) {
  switch (error) {
    case VANT_OK: return "no error";
    case VANT_ERR_SIGNATURE: return "Wasn't a Vantor file";
    case VANT_ERR_SIZE: return "Vantor header: width or height is not a multiple of 4 within the limits";
    case VANT_ERR_FRAME_COUNT: return "Vantor header: more frames than the file holds";
    case VANT_ERR_TREE_SIZE: return "Vantor header: a tree size is out of range";
    case VANT_ERR_TREE_BLOCK: return "Vantor header: the tree block does not fit the file";
    case VANT_ERR_TREE: return "Vantor trees are damaged";
    case VANT_ERR_OPEN: return "Couldn't open the Vantor file";
    case VANT_ERR_MEMORY: return "Couldn't allocate memory for the Vantor file";
  }
  return "unknown error";
}

void VantReadHeader(VantHeader *h, const uint8_t b[VANT_HEADER_SIZE]) {
  std::memcpy(h->signature, b, 4);
  uint32_t words[25];
  // The 25 words after the 4-byte signature fill the 104 bytes exactly: 4 + 25 x 4.
  for (int i = 0; i < 25; i++) words[i] = VantLoad32(b + 4 + 4 * i);
  h->width = words[0];
  h->height = words[1];
  h->frame_count = words[2];
  // Read as signed, because the sign picks the unit in VantFramePeriod.
  h->frame_rate = int32_t(words[3]);
  h->flags = words[4];
  for (int t = 0; t < 7; t++) h->track_words[t] = words[5 + t];
  h->tree_block_size = words[12];
  for (int i = 0; i < 4; i++) h->tree_sizes[i] = words[13 + i];
  for (int t = 0; t < 7; t++) h->track_formats[t] = words[17 + t];
  h->reserved = words[24];
}

// The ring flag is bit 0, so this adds 0 or 1 stored frames; 64 bits keep a frame count of
// UINT32_MAX from wrapping.
uint64_t VantStoredFrames(const VantHeader *h) { return uint64_t(h->frame_count) + (h->flags & VANT_FLAG_RING); }

VantError VantCheckHeader(const VantHeader *h, uint64_t file_bytes) {
  if (std::memcmp(h->signature, "VRX2", 4) != 0 && std::memcmp(h->signature, "VRX4", 4) != 0)
    return VANT_ERR_SIGNATURE;
  // This comes before the subtractions of the header size from file_bytes below, which would
  // otherwise wrap.
  if (file_bytes < VANT_HEADER_SIZE) return VANT_ERR_SIGNATURE;
  if (h->width == 0 || h->height == 0 || h->width % 4 || h->height % 4 || h->width > VANT_MAX_SIDE ||
      h->height > VANT_MAX_SIDE)
    return VANT_ERR_SIZE;
  const uint64_t n = VantStoredFrames(h);
  // Each stored frame needs at least 5 table bytes, so a 1104-byte file allows at most 200 stored
  // frames.
  if (h->frame_count == 0 || n > (file_bytes - VANT_HEADER_SIZE) / 5) return VANT_ERR_FRAME_COUNT;
  for (int i = 0; i < 4; i++)
    if (h->tree_sizes[i] < 4 || h->tree_sizes[i] > VANT_MAX_TREE_SIZE) return VANT_ERR_TREE_SIZE;
  // This cannot wrap: the frame check already kept 5 x n within file_bytes - 104.
  if (h->tree_block_size > file_bytes - VANT_HEADER_SIZE - 5 * n) return VANT_ERR_TREE_BLOCK;
  return VANT_OK;
}

uint32_t VantFramePeriod(int32_t rate) {
  // A positive rate is milliseconds, so x 100 gives 1/100000 s units: 66 gives 6600. Rates above
  // 42949672 saturate at UINT32_MAX.
  if (rate > 0) return rate > int32_t(UINT32_MAX / 100u) ? UINT32_MAX : uint32_t(rate) * 100u;
  // Negating in unsigned arithmetic also covers INT32_MIN, giving 2147483648.
  if (rate < 0) return 0u - uint32_t(rate);
  return 0;
}

uint32_t VantApplyPaletteChunk(uint8_t palette[768], const uint8_t *chunk, uint32_t chunk_bytes) {
  // The length counts its own byte, so a first byte of 3 gives a 12-byte chunk with operations in
  // bytes 1 to 11.
  if (chunk_bytes < 1 || chunk[0] == 0) return 0;
  const uint32_t length = 4u * chunk[0];
  if (length > chunk_bytes) return 0;
  uint8_t old[768];
  // Copies read from this snapshot, so entries already changed by this chunk are not seen by later
  // copies.
  std::memcpy(old, palette, 768);
  uint32_t entry = 0, pos = 1;
  while (entry < 256 && pos < length) {
    const uint8_t op = chunk[pos++];
    // Bit 7 skips (low 7 bits + 1) entries, 1 to 128.
    if (op & 0x80) { /* keep */
      entry += (op & 0x7Fu) + 1;
    } else if (op & 0x40) { /* copy from the palette before this chunk */
      if (pos >= length) break;
      // Bit 6 copies (low 6 bits + 1) old entries, starting at the index in the next byte.
      uint32_t source = chunk[pos++], n = (op & 0x3Fu) + 1;
      for (; n && entry < 256 && source < 256; n--, entry++, source++)
        std::memcpy(palette + 3 * entry, old + 3 * source, 3);
      // Running out of source entries stops the whole chunk; a copy cut at entry 256 just ends the
      // loop.
      if (n && entry < 256) break; /* a copy from past the last entry ends the chunk there */
    } else { /* new colour */
      // Otherwise the op byte is red's 6 bits and the next two bytes are green and blue; a colour
      // that would pass the chunk ends it.
      if (pos + 2 > length) break;
      palette[3 * entry] = VantT[op & 63];
      palette[3 * entry + 1] = VantT[chunk[pos] & 63];
      palette[3 * entry + 2] = VantT[chunk[pos + 1] & 63];
      pos += 2;
      entry++;
    }
  }
  // The declared length is returned even when the operations stopped early.
  return length;
}

int VantWalkFrame(const uint8_t *frame, uint32_t frame_bytes, uint8_t type, VantFrameParts *parts) {
  // Zeroing first leaves every part not found null, with video_bytes 0 on an early return.
  std::memset(parts, 0, sizeof *parts);
  parts->video = frame;
  uint32_t pos = 0;
  if (type & VANT_TYPE_PALETTE) {
    // A flagged palette chunk comes first, is 4 x its first byte long and must fit the frame.
    if (frame_bytes < 1 || frame[0] == 0 || 4u * frame[0] > frame_bytes) return -1;
    parts->palette = frame;
    parts->palette_bytes = 4u * frame[0];
    pos = parts->palette_bytes;
  }
  for (uint32_t t = 0; t < VANT_TRACKS; t++) {
    // Type bit 1 + t marks a chunk for track t; chunks follow in track order.
    if (!(type & (2u << t))) continue;
    // pos never exceeds frame_bytes here, so the subtraction cannot wrap.
    if (frame_bytes - pos < 4) return -1;
    const uint32_t length = VantLoad32(frame + pos);
    // The length word counts itself, hence at least 4.
    if (length < 4 || length > frame_bytes - pos) return -1;
    parts->track_chunks[t] = frame + pos;
    parts->track_bytes[t] = length;
    pos += length;
  }
  // Whatever follows the last chunk is the video stream.
  parts->video = frame + pos;
  parts->video_bytes = frame_bytes - pos;
  return 0;
}
