/* Random Vantor movies for the property, library and damage tests. */
#ifndef ZUVO_TESTS_VANTOR_RANDOM_H
#define ZUVO_TESTS_VANTOR_RANDOM_H

#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/vant_writer.h"
#include "vantor/vant_format.h"

namespace vanttest {

// Limits and switches for RandomMovie.
struct RandomOptions {
  uint32_t max_side = 64;      /* width and stored height up to this */
  uint32_t max_frames = 5;
  bool sound = true;           /* plain and DPCM sound chunks on tracks 0 and 2 */
};

/* The samples a random sound chunk holds, kept beside the movie. */
struct RandomSound {
  std::vector<std::vector<std::vector<uint8_t>>> pcm; /* [frame][track] */
};

// Every choice comes from rng, so one seed always rebuilds the same movie. Samples are recorded
// only when o.sound is set and sound is non-null.
inline Movie RandomMovie(std::mt19937 &rng, const RandomOptions &o = {}, RandomSound *sound = nullptr) {
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  Movie m;
  m.version = pick(2) ? '4' : '2';
  // A multiple of 4 up to max_side; with 64, pick(16) gives 4 to 64.
  m.width = 4 * (1 + pick(o.max_side / 4));
  m.height = 4 * (1 + pick(o.max_side / 4));
  // Bit 0 is random, and bits 1-2 take any of the four line-mode values 0, 2, 4 and 6.
  m.flags = pick(2) | (pick(4) * 2);
  m.frame_rate = pick(2) ? 66 : -3333;
  m.escapes = EscapeUse(pick(3));
  m.seed = rng();
  /* tree presence and value pools */
  const bool mono = pick(4) != 0, full = pick(4) != 0;
  m.trees[kMonoMap].present = m.trees[kMonoColour].present = mono;
  m.trees[kFull].present = full;
  std::vector<uint16_t> pools[3];
  // Each pool is either small or large; pools 0 and 1 feed mono blocks and pool 2 feeds full
  // blocks.
  const uint32_t pool_sizes[3] = {1 + pick(pick(2) ? 8 : 300), 1 + pick(pick(2) ? 8 : 300), 1 + pick(pick(2) ? 4 : 400)};
  for (int t = 0; t < 3; t++)
    for (uint32_t i = 0; i < pool_sizes[t]; i++) pools[t].push_back(uint16_t(rng()));
  for (int t = 0; t < 4; t++) {
    TreeSpec &s = m.trees[t];
    for (bool &e : s.escape_leaves) e = pick(2);
    if (t > 0 && pick(3) == 0) { /* byte trees over every value, reused by the next record */
      s.full_byte_trees = true;
    }
  }
  // A present record reuses the byte trees of the record before it only when that one is present
  // with full byte trees. It is then marked full itself, so the chain can continue.
  for (int t = 1; t < 4; t++)
    if (m.trees[t - 1].present && m.trees[t - 1].full_byte_trees && m.trees[t].present && pick(2)) {
      m.trees[t].write_low = pick(2);
      m.trees[t].write_high = pick(2);
      m.trees[t].full_byte_trees = true;
    }
  if (o.sound) {
    m.track_formats[0] = 11025;                                          /* plain 8-bit mono */
    m.track_formats[2] = 22050 | 0x80000000u | (pick(2) << 28) | (pick(2) << 29); /* DPCM */
  }
  // Counts the extra frame from flag bit 0, which the property test leaves out of its loop.
  const uint32_t frames = 1 + pick(o.max_frames) + (m.flags & 1);
  // Count of 4x4 blocks; for example, 64x32 gives 16 * 8 = 128.
  const uint32_t blocks = (m.width / 4) * (m.height / 4);
  for (uint32_t k = 0; k < frames; k++) {
    Frame f;
    if (pick(2)) {
      f.has_palette = true;
      uint32_t entry = 0;
      // Ops are added until 256 entries are covered, and each op has a 1 in 20 chance of stopping
      // early. Keep covers n + 1 entries, copy n + 1 and new a single entry.
      while (entry < 256 && pick(20)) {
        PaletteOp op;
        const uint32_t kind = pick(3);
        if (kind == 0) {
          op.op = PalOp::kKeep;
          op.n = uint8_t(pick(128));
          entry += op.n + 1u;
        } else if (kind == 1) {
          op.op = PalOp::kCopy;
          op.n = uint8_t(pick(64));
          op.source = uint8_t(rng());
          entry += op.n + 1u;
        } else {
          op.op = PalOp::kNew;
          op.r = uint8_t(pick(64));
          op.g = uint8_t(rng());
          op.b = uint8_t(rng());
          entry++;
        }
        f.palette.push_back(op);
      }
      // For example, stopping at entry 100 adds two keeps and ends at 356.
      for (; entry < 256; entry += 128) f.palette.push_back({PalOp::kKeep, 127}); /* padding follows entry 255 */
    }
    uint32_t covered = 0;
    while (covered < blocks) {
      BlockRun r;
      uint32_t kind = pick(4);
      // A kind whose tree is absent falls back to skip or solid.
      if ((kind == kMono && !mono) || (kind == kFullBlocks && !full)) kind = pick(2) ? kSkip : kSolid;
      r.kind = uint8_t(kind);
      r.index = uint8_t(pick(4) ? pick(8) : pick(64));
      r.colour = uint8_t(rng());
      r.high = uint8_t(pick(3) ? 0 : rng());
      r.mode = uint8_t(pick(3));
      // The table length is clipped so that covered ends exactly at blocks.
      const uint32_t length = std::min<uint32_t>(VantRun[r.index], blocks - covered);
      if (kind == kMono || kind == kFullBlocks)
        for (uint32_t b = 0; b < length; b++) {
          Block blk;
          if (kind == kMono) {
            blk.values = {pools[1][pick(uint32_t(pools[1].size()))], pools[0][pick(uint32_t(pools[0].size()))]};
          } else {
            // Version '4' varies the count by mode; version '2' always uses 8.
            const uint32_t count = m.version == '4' ? (r.mode == kDouble ? 2 : r.mode == kHalf ? 4 : 8) : 8;
            for (uint32_t i = 0; i < count; i++) blk.values.push_back(pools[2][pick(uint32_t(pools[2].size()))]);
          }
          r.blocks.push_back(blk);
        }
      covered += length;
      f.runs.push_back(r);
    }
    if (o.sound && sound) {
      // Seven empty tracks are added per frame, so pcm stays indexed by frame even when no chunk
      // is written.
      sound->pcm.emplace_back(7);
      if (pick(3)) {
        std::vector<uint8_t> pcm(pick(300));
        for (auto &s : pcm) s = uint8_t(rng());
        f.sound[0] = pcm;
        sound->pcm.back()[0] = pcm;
      }
      if (pick(3)) {
        // Bytes per sample frame are 1, doubled for each of bits 28 and 29 that is set; the chunk
        // length is a multiple of this.
        const uint32_t frame = ((m.track_formats[2] >> 28) & 1 ? 2 : 1) * ((m.track_formats[2] >> 29) & 1 ? 2 : 1);
        std::vector<uint8_t> pcm(frame * (1 + pick(500)));
        uint8_t level = uint8_t(rng());
        // The level climbs by 0 to 6 per sample, wrapping modulo 256.
        for (auto &s : pcm) s = level = uint8_t(level + pick(7));
        /* the stream's own bits give the layout, which is the track's here */
        f.sound[2] = CompressedChunk(uint32_t(pcm.size()),
                                     DpcmStream(pcm, (m.track_formats[2] >> 28) & 1, (m.track_formats[2] >> 29) & 1));
        sound->pcm.back()[2] = pcm;
      }
    }
    f.size_flags = pick(4);
    m.frames.push_back(f);
  }
  return m;
}

}  // namespace vanttest

#endif
