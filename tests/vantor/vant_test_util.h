/* Shared helpers of the Vantor tests: tree memory from a written file, literal bytes. */
#ifndef ZUVO_TESTS_VANTOR_UTIL_H
#define ZUVO_TESTS_VANTOR_UTIL_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/vant_writer.h"
#include "vantor/vant_frame.h"
#include "vantor/vant_trees.h"

namespace vanttest {

/* Bytes from hex text; blanks are skipped. */
inline std::vector<uint8_t> Hex(const std::string &text) {
  std::vector<uint8_t> out;
  int half = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (half < 0) {
      half = v;
    } else {
      out.push_back(uint8_t(half << 4 | v));
      half = -1;
    }
  }
  return out;
}

/* Tree memory built from a tree block. */
struct TreeMemory {
  std::vector<uint32_t> words;
  VantError error = VANT_ERR_TREE;
  VantTrees *trees() { return reinterpret_cast<VantTrees *>(words.data()); }

  TreeMemory(const std::vector<uint8_t> &block, const uint32_t sizes[4]) {
    words.assign(VantTreesBytes(sizes) / 4 + 1, 0xDEADBEEF);
    error = VantBuildTrees(block.data(), block.size(), trees(), sizes);
  }
};

/* The tree block of a written movie. */
inline std::vector<uint8_t> TreeBlock(const Written &w) {
  const uint32_t size = uint32_t(w.file[52]) | uint32_t(w.file[53]) << 8 | uint32_t(w.file[54]) << 16 |
                        uint32_t(w.file[55]) << 24;
  return std::vector<uint8_t>(w.file.begin() + w.tree_block_offset, w.file.begin() + w.tree_block_offset + size);
}

/* Decodes the stored frames of a file in order with the decoder's own parts: header, trees,
 * frame walk, palette chunk, frame drawing. */
struct FrameDecoder {
  VantHeader header{};
  std::vector<uint8_t> file;
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> types;
  std::vector<uint32_t> words;
  std::array<uint8_t, 768> palette{};
  VantDest *dest = nullptr;
  VantError error = VANT_ERR_TREE;

  VantTrees *trees() { return reinterpret_cast<VantTrees *>(words.data()); }

  explicit FrameDecoder(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
    VantReadHeader(&header, file.data());
    error = VantCheckHeader(&header, file.size());
    if (error != VANT_OK) return;
    const uint64_t n = VantStoredFrames(&header);
    uint64_t at = VANT_HEADER_SIZE + 5 * n + header.tree_block_size;
    for (uint64_t k = 0; k < n; k++) {
      offsets.push_back(at);
      at += VantLoad32(&file[VANT_HEADER_SIZE + 4 * k]) & ~3u;
      types.push_back(file[VANT_HEADER_SIZE + 4 * n + k]);
    }
    offsets.push_back(at);
    words.assign(VantTreesBytes(header.tree_sizes) / 4, 0);
    error = VantBuildTrees(&file[VANT_HEADER_SIZE + 5 * n], header.tree_block_size, trees(), header.tree_sizes);
  }
  ~FrameDecoder() { VantDestFree(dest); }

  /* A destination over buffer for this movie. */
  bool target(uint8_t *buffer, uint32_t pitch, uint32_t rows, uint32_t left = 0, uint32_t top = 0,
              uint32_t pixel_mode = 0, uint32_t bottom_up = 0, int line_mode = -1) {
    VantDestFree(dest);
    VantDestSpec spec{};
    spec.buffer = buffer;
    spec.pitch = pitch;
    spec.rows = rows;
    spec.left = left;
    spec.top = top;
    spec.bottom_up = bottom_up;
    spec.pixel_mode = pixel_mode;
    spec.width = header.width;
    spec.stored_height = header.height;
    const uint32_t mode = line_mode >= 0 ? uint32_t(line_mode) : header.flags & 6u;
    spec.line_mode = mode == 6 ? 0 : mode;
    spec.vrx4 = header.signature[3] == '4';
    dest = VantDestCreate(&spec);
    return dest != nullptr;
  }

  /* Frame k (0-based): palette chunk, then the video into the destination.  The decoder's
   * result, or -2 when the frame's chunks are damaged. */
  int frame(uint32_t k) {
    VantFrameParts parts;
    const uint64_t size = offsets[k + 1] - offsets[k];
    if (VantWalkFrame(&file[offsets[k]], uint32_t(size), types[k], &parts) != 0) return -2;
    if (parts.palette) VantApplyPaletteChunk(palette.data(), parts.palette, parts.palette_bytes);
    if (dest->mode & VANT_MODE_16BIT) {
      if (dest->mode & VANT_MODE_565) VantPalTo565(dest->colours, palette.data());
      else VantPalTo555(dest->colours, palette.data());
    }
    return VantDecodeFrame(parts.video, parts.video_bytes, trees(), dest);
  }
};

}  // namespace vanttest

#endif
