/* Writes Vantor movie fixtures for tests from a declarative description, and paints the
 * pictures that the description stands for.  Tests only: nothing shipped writes Vantor files.
 *
 * A movie names its header fields, its four video trees (present or absent; balanced over the
 * values the movie uses, or an explicit pre-order shape; chosen escapes with or without leaves;
 * byte trees written or reused), and its stored frames (palette operations, opaque sound
 * chunks, runs of blocks with their values).  Knobs make invalid files. */
#ifndef ZUVO_TESTS_SUPPORT_VANT_WRITER_H
#define ZUVO_TESTS_SUPPORT_VANT_WRITER_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vanttest {

/* LSB-first bit sink. */
struct Bits {
  std::vector<uint8_t> bytes;
  uint64_t count = 0;
  Bits &put(uint32_t v, uint32_t n);
};

enum Tree { kMonoMap = 0, kMonoColour = 1, kFull = 2, kType = 3 };
enum Kind { kMono = 0, kFullBlocks = 1, kSkip = 2, kSolid = 3 };
enum FullMode { kPlain = 0, kDouble = 1, kHalf = 2 };
enum class EscapeUse { kNever, kAlways, kRandom };

struct TreeSpec {
  bool present = true;
  std::string shape;             /* pre-order, '1' internal and '0' leaf; empty: balanced */
  std::vector<uint16_t> leaves;  /* leaf values in pre-order; empty: what the movie uses */
  bool escapes_set = false;      /* false: the three smallest values the tree does not code */
  uint16_t escapes[3] = {0, 0, 0};
  bool escape_leaves[3] = {false, false, false}; /* escape k gets a leaf */
  bool write_low = true, write_high = true;      /* false: reuse the byte tree read last */
  bool full_byte_trees = false;  /* byte trees over all 256 values (so later records can reuse them) */
  int64_t size = -1;             /* header size; -1: 4 x nodes + 12 (12 when absent) */
  bool drop_closing_bit = false; /* knob: the closing bit is written as 1 */
};

struct Block {
  /* mono: {colour pair (A low, B high), mask}; full: 8 values, row 0 first value, row 0 second
   * value, row 1 ...; double: 2 values; half: 4 values (rows 0-1 first, second, rows 2-3 ...) */
  std::vector<uint16_t> values;
};

struct BlockRun {
  uint8_t kind = kSkip;
  uint8_t index = 0;     /* run length index: RUN[index] blocks */
  uint8_t colour = 0;    /* solid runs */
  uint8_t high = 0;      /* type value bits 8-15 of non-solid runs (ignored by readers) */
  uint8_t mode = kPlain; /* full runs of "VRX4" files */
  std::vector<Block> blocks; /* mono and full runs: one per block the run draws */
};

enum class PalOp { kKeep, kCopy, kNew };
struct PaletteOp {
  PalOp op = PalOp::kKeep;
  uint8_t n = 0;      /* keep and copy: n + 1 entries */
  uint8_t source = 0; /* copy */
  uint8_t r = 0, g = 0, b = 0; /* new: r is 6 bits, g and b written as whole bytes */
};

struct Frame {
  bool has_palette = false;
  std::vector<PaletteOp> palette;
  std::vector<uint8_t> palette_raw;     /* when not empty: the whole chunk as it stands */
  std::map<int, std::vector<uint8_t>> sound; /* track -> chunk contents after the length word */
  std::vector<BlockRun> runs;
  bool raw_video = false;
  std::vector<uint8_t> video;           /* the video bit stream when raw_video */
  uint32_t size_flags = 0;              /* low two bits of the size table entry */
};

struct Movie {
  char version = '2';
  uint32_t width = 8, height = 8;       /* stored height */
  int32_t frame_rate = 66;
  uint32_t flags = 0;
  std::array<uint32_t, 7> track_formats{};
  std::array<TreeSpec, 4> trees;
  EscapeUse escapes = EscapeUse::kNever;
  uint32_t seed = 1;                    /* for EscapeUse::kRandom */
  std::vector<Frame> frames;            /* every stored frame, the ring frame last */
  /* knobs */
  int64_t frame_count = -1;             /* -1: frames less the ring frame */
  bool chunk_past_end = false;          /* the first frame's first sound chunk runs 4 bytes past its end */
  bool raw_trees = false;
  std::vector<uint8_t> tree_block;      /* with raw_trees: the tree block as it stands */
  std::array<uint32_t, 4> raw_tree_sizes{12, 12, 12, 12};
};

struct Written {
  std::vector<uint8_t> file;
  std::array<uint32_t, 4> tree_sizes{};
  uint32_t tree_block_offset = 0;
  std::vector<uint32_t> frame_offsets;  /* file offset of every stored frame */
  std::vector<uint32_t> frame_sizes;
};

/* The file.  Throws std::logic_error when the description cannot be coded (a value without a
 * leaf, a reused byte tree that lacks a byte). */
Written WriteMovie(const Movie &movie);

/* The stored picture and palette after a frame. */
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels; /* palette indices, width x stored height */
  std::array<uint8_t, 768> palette{};
  std::vector<uint8_t> drawn;  /* per block: 1 when the last frame painted drawn it */
};

/* Draws frame f of the movie over picture (palette operations included). */
void PaintFrame(const Movie &movie, const Frame &f, Picture &picture);
/* The picture after each stored frame, decoded in order from the all-zero start. */
std::vector<Picture> PaintMovie(const Movie &movie);

/* Where a picture goes in a test's output buffer. */
struct Layout {
  uint32_t bytes_per_pixel = 1; /* 1, or 2 for 16-bit colours */
  bool rgb565 = false;
  uint32_t line_mode = 0;       /* 0, 2 interlaced, 4 doubled */
  bool bottom_up = false;
  uint32_t left = 0, top = 0;
  uint32_t pitch = 0, rows = 0;
};

/* Writes the picture into buffer (pitch x rows bytes) as the layout says, pixel by pixel; with
 * drawn_only, only the blocks the last frame drew (a 16-bit destination keeps the colours
 * that skipped blocks had when they were drawn). */
void Render(const Picture &picture, const Layout &layout, std::vector<uint8_t> &buffer, bool drawn_only = false);

/* 16-bit colour of a palette entry. */
uint16_t Colour16(const std::array<uint8_t, 768> &palette, uint8_t index, bool rgb565);

/* A DPCM stream (the contents of a compressed chunk after its unpacked-size word) that codes
 * pcm: 8-bit unsigned or 16-bit little-endian samples, interleaved.  Each delta tree is
 * balanced over the deltas it codes. */
std::vector<uint8_t> DpcmStream(const std::vector<uint8_t> &pcm, bool stereo, bool sixteen);
/* The contents of a compressed sound chunk: the unpacked size, then the coded data. */
std::vector<uint8_t> CompressedChunk(uint32_t unpacked, const std::vector<uint8_t> &data);

/* Helpers for descriptions. */
BlockRun Skip(uint8_t index);
BlockRun Solid(uint8_t index, uint8_t colour);
Block MonoBlock(uint8_t a, uint8_t b, uint16_t mask);
Block FullBlock(const std::array<uint8_t, 16> &pixels); /* row by row, pixel 0 first */

}  // namespace vanttest

#endif
