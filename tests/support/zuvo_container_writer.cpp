/*
 * Builds a Zuvo container image in memory from a ZuvoFixture, writing every field as a
 * little-endian 32-bit word. The header, the per-track arrays and the frame index go in first as
 * zero placeholders. Frame records are then appended, and index entries and per-track maxima are
 * filled in as each record is written. Header totals are patched last, once the final size is
 * known. ZuvoWriteContainerFile puts an image on disk, and ZuvoFixtureRecord cuts one frame's
 * record back out using the same header and index layout.
 */
#include "tests/support/zuvo_container_writer.h"

#include <algorithm>
#include <cstdio>

namespace {
void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes in place, least significant first, so at + 3 must already lie inside out.
void set32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t> &in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}
// Pads the whole output, not just these bytes, to a multiple of 4. This matches padding the
// section only because every earlier write is a whole word; 5 bytes get 3 zeros after them.
void put_padded(std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  while (out.size() % 4) out.push_back(0);
}
// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0.
uint32_t padded(size_t n) { return uint32_t((n + 3) & ~size_t(3)); }
}  // namespace

// The header is 11 words (44 bytes), followed by three words per track (largest decoded size,
// format, id). With one track the index starts at 56.
uint32_t ZuvoFixtureIndexOffset(const ZuvoFixture &f) { return 44 + 12 * uint32_t(f.tracks.size()); }

std::vector<uint8_t> ZuvoWriteContainer(const ZuvoFixture &f) {
  const uint32_t tracks = uint32_t(f.tracks.size());
  const uint32_t frames = uint32_t(f.frames.size());
  // The index gets index_size + 1 entries (see the loop below); the extra entry holds the end of
  // the last indexed record.
  const uint32_t index_size = f.index_size ? f.index_size : frames;
  std::vector<uint8_t> out;
  put32(out, 0x0056555Au | uint32_t(uint8_t(f.version)) << 24);
  for (int i = 0; i < 4; i++) put32(out, 0); /* size - 8, frames, largest, F: set below */
  put32(out, f.width);
  put32(out, f.height);
  put32(out, f.rate_num);
  put32(out, f.rate_den);
  put32(out, f.flags);
  put32(out, tracks);
  std::vector<uint32_t> largest(tracks, 0);
  // Per-track largest decoded sizes, patched once all frames are written.
  for (uint32_t t = 0; t < tracks; t++) put32(out, 0);
  for (uint32_t t = 0; t < tracks; t++) put32(out, f.tracks[t].format);
  for (uint32_t t = 0; t < tracks; t++) put32(out, f.tracks[t].id);
  const size_t index_at = out.size();
  for (uint32_t i = 0; i <= index_size; i++) put32(out, 0);
  uint32_t largest_frame = 0;
  for (uint32_t n = 0; n < frames; n++) {
    const ZuvoFixtureFrame &fr = f.frames[n];
    const uint32_t start = uint32_t(out.size());
    // Records always start on a word boundary, so bit 0 is free to mark key frames;
    // ZuvoFixtureRecord masks it off again. Frames past index_size get no entry.
    if (n <= index_size) set32(out, index_at + 4 * n, start | (fr.key ? 1u : 0u));
    for (uint32_t t = 0; t < tracks; t++) {
      ZuvoFixturePacket empty;
      const ZuvoFixturePacket &p = t < fr.packets.size() ? fr.packets[t] : empty;
      // A packet with no decoded bytes and no data is written as a single zero word.
      if (p.decoded == 0 && p.frames.empty()) {
        put32(out, 0);
        continue;
      }
      // The size word counts the decoded-size word plus the padded data: 6 data bytes give 4 + 8 =
      // 12.
      put32(out, 4 + padded(p.frames.size()));
      put32(out, p.decoded);
      put_padded(out, p.frames);
      largest[t] = std::max(largest[t], p.decoded);
    }
    if (f.flags & 0x100000u) {
      put32(out, 4 + padded(fr.alpha.size()));
      put_padded(out, fr.alpha);
    }
    // Only version 'i' precedes the Y plane with a size word; in other versions Y follows
    // directly.
    if (f.version == 'i') put32(out, 4 + padded(fr.y.size()));
    put_padded(out, fr.y);
    if (!(f.flags & 0x20000u)) put_padded(out, fr.chroma);
    const uint32_t end = uint32_t(out.size());
    // Stores this record's end, which is also where the next record starts. The next frame
    // therefore overwrites this entry with start | key, and only the final entry keeps a bare end
    // offset.
    if (n + 1 <= index_size) set32(out, index_at + 4 * (n + 1), end);
    largest_frame = std::max(largest_frame, end - start);
  }
  // The size field leaves out the first two words.
  set32(out, 4, uint32_t(out.size() - 8));
  set32(out, 8, frames);
  set32(out, 12, largest_frame);
  set32(out, 16, index_size);
  for (uint32_t t = 0; t < tracks; t++) set32(out, 44 + 4 * t, largest[t]);
  return out;
}

bool ZuvoWriteContainerFile(const std::string &path, const std::vector<uint8_t> &image,
                            const std::vector<uint8_t> &prefix) {
  // The file is closed even after a failed write, and failure of either write or of the close
  // makes the result false.
  FILE *fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = (prefix.empty() || std::fwrite(prefix.data(), 1, prefix.size(), fp) == prefix.size()) &&
            (image.empty() || std::fwrite(image.data(), 1, image.size(), fp) == image.size());
  return std::fclose(fp) == 0 && ok;
}

// k is 1-based: entries k - 1 and k bound the record, so k = 1 reads entries 0 and 1. track_count
// must match the count the image was written with, or the index is read from the wrong place.
std::vector<uint8_t> ZuvoFixtureRecord(const std::vector<uint8_t> &image, uint32_t track_count, uint32_t k) {
  const size_t index_at = 44 + 12 * size_t(track_count);
  const uint32_t a = get32(image, index_at + 4 * (k - 1)) & ~1u;
  const uint32_t b = get32(image, index_at + 4 * k) & ~1u;
  return std::vector<uint8_t>(image.begin() + a, image.begin() + b);
}
