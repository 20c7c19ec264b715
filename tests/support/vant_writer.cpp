/* The Vantor fixture writer and its painter. */
#include "tests/support/vant_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>

namespace vanttest {

namespace {

// A run with index i covers kRun[i] blocks, so index 0 is one block and index 59 is 128.
// PaintFrame caps this at the blocks left in the frame.
const uint16_t kRun[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,   16,
                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  29,  30,  31,   32,
                           33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  46,  47,   48,
                           49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// Scales a 6-bit palette component to 8 bits by shifting it left two and copying its top two bits
// into the low two. 63 gives 252|3 = 255, and 32 gives 128|2 = 130; bits above the sixth are
// dropped.
uint8_t Widen(uint8_t v) { return uint8_t((v & 63) << 2 | (v & 63) >> 4); }

// Bit i of bits is the branch taken at depth i, 0 for the first child, so a code is at most 64
// branches long.
struct Code {
  uint64_t bits = 0; /* root branch in bit 0 */
  uint32_t length = 0;
};

/* A tree in pre-order: its shape and its leaves, and the code of every leaf. */
struct Shape {
  // The first code found for each leaf value is the one kept in codes.
  std::string shape;
  std::vector<uint32_t> leaves;
  std::map<uint32_t, Code> codes;
};

// The left subtree takes n/2 leaves, so Balanced(3) = "1" + "0" + "100" = "10100". Callers always
// pass at least one leaf, because zero never reaches the n == 1 case.
std::string Balanced(size_t n) {
  if (n == 1) return "0";
  return "1" + Balanced(n / 2) + Balanced(n - n / 2);
}

// Keeps a stack of internal nodes, each marked once its first child is finished. A leaf takes the
// current code and depth; the walk then pops finished nodes and enters the nearest pending second
// child by setting the bit at that node's depth. For "10100" with leaves a, b, c: a gets bits 0
// with length 1, b gets 0b01 with length 2, c gets 0b11 with length 2.
Shape MakeShape(const std::string &shape, const std::vector<uint32_t> &leaves) {
  Shape s;
  s.shape = shape.empty() ? Balanced(leaves.size()) : shape;
  s.leaves = leaves;
  size_t leaf = 0;
  struct Frame {
    uint64_t code;
    uint32_t depth, children_done;
  };
  std::vector<Frame> stack;
  uint64_t code = 0;
  uint32_t depth = 0;
  for (char c : s.shape) {
    if (c == '1') {
      stack.push_back({code, depth, 0});
      depth++;
      continue;
    }
    // A shape with more leaves than values throws. Surplus values stay in leaves but get no code.
    if (leaf >= leaves.size()) throw std::logic_error("shape has more leaves than values");
    // A value listed twice keeps the code of its first leaf, so later copies are never sent.
    if (!s.codes.count(leaves[leaf])) s.codes[leaves[leaf]] = {code, depth};
    leaf++;
    /* Go to the next second child. */
    while (!stack.empty() && stack.back().children_done == 1) stack.pop_back();
    // The walk ends once every internal node has both children, and any characters after that are
    // ignored.
    if (stack.empty()) break;
    Frame &f = stack.back();
    f.children_done = 1;
    code = f.code | uint64_t(1) << f.depth;
    depth = f.depth + 1;
  }
  return s;
}

// Sends the bits lowest first, so the root branch enters the stream first. A one-leaf tree has
// length 0 and sends nothing.
void PutCode(Bits &b, const Code &c) {
  for (uint32_t i = 0; i < c.length; i++) b.put(uint32_t(c.bits >> i & 1u), 1);
}

// In pre-order, an internal node is a 1 and a leaf is a 0 followed by its low 8 bits; a closing 0
// ends the tree.
void WriteByteTree(Bits &b, const Shape &s) {
  size_t leaf = 0;
  for (char c : s.shape) {
    if (c == '1') b.put(1, 1);
    else b.put(0, 1).put(s.leaves[leaf++], 8);
  }
  b.put(0, 1);
}

// One shape character per node, internal or leaf, so "10100" counts 5.
uint32_t Nodes(const std::string &shape) { return uint32_t(shape.size()); }

/* The coding state of one video tree while frames are written. */
struct TreeCoder {
  bool present = false;
  Shape big, low, high;
  // esc holds the three escape values. recent holds the last three distinct values sent, newest
  // first.
  uint16_t esc[3] = {0, 0, 0};
  bool esc_leaf[3] = {false, false, false};
  uint32_t recent[3] = {0, 0, 0};

  // Recent values only carry within one frame, so they are cleared before each frame's runs.
  void start_frame() { recent[0] = recent[1] = recent[2] = 0; }

  // With use_escape, a value equal to recent[k] goes out as escape k's code, trying k = 0, 1, 2
  // and only escapes that have a leaf. Otherwise the value's own code is sent, and a value without
  // a leaf throws. recent shifts only when v differs from recent[0]: sending 5, 5, 7 leaves {7, 5,
  // 0}.
  void put(Bits &b, uint32_t v, bool use_escape) {
    if (!present) throw std::logic_error("a value for an absent tree");
    bool sent = false;
    if (use_escape)
      for (int k = 0; k < 3 && !sent; k++)
        if (esc_leaf[k] && recent[k] == v) {
          // at throws std::out_of_range when explicit leaves leave out escape k's value.
          PutCode(b, big.codes.at(esc[k]));
          sent = true;
        }
    if (!sent) {
      auto it = big.codes.find(v);
      if (it == big.codes.end()) throw std::logic_error("value " + std::to_string(v) + " has no leaf");
      PutCode(b, it->second);
    }
    if (v != recent[0]) {
      recent[2] = recent[1];
      recent[1] = recent[0];
      recent[0] = v;
    }
  }
};

// The kind goes in bits 0-1 and the run-length index in bits 2-7. Bits 8-15 hold the colour for
// solid runs and the high byte otherwise. A solid run of index 3 and colour 5 gives 3 | 12 | 1280
// = 1295.
uint32_t TypeValue(const BlockRun &r) {
  return uint32_t(r.kind) | uint32_t(r.index) << 2 | uint32_t(r.kind == kSolid ? r.colour : r.high) << 8;
}

/* The values each tree codes, over all frames. */
std::array<std::set<uint32_t>, 4> UsedValues(const Movie &m) {
  // Raw-video frames are skipped because their bit stream is given as is. Mono blocks feed their
  // colour pair and mask to two separate trees; the values of every other block go to the full
  // tree.
  std::array<std::set<uint32_t>, 4> used;
  for (const Frame &f : m.frames) {
    if (f.raw_video) continue;
    for (const BlockRun &r : f.runs) {
      used[kType].insert(TypeValue(r));
      for (const Block &b : r.blocks) {
        if (r.kind == kMono) {
          used[kMonoColour].insert(b.values.at(0));
          used[kMonoMap].insert(b.values.at(1));
        } else {
          for (uint16_t v : b.values) used[kFull].insert(v);
        }
      }
    }
  }
  return used;
}

/* Writes the tree block; fills coders and sizes. */
void WriteTrees(const Movie &m, Bits &b, std::array<TreeCoder, 4> &coders, std::array<uint32_t, 4> &sizes) {
  const auto used = UsedValues(m);
  // These hold the byte trees written most recently by any earlier record, for reuse by a record
  // that does not write its own.
  const Shape *last_low = nullptr, *last_high = nullptr;
  for (int i = 0; i < 4; i++) {
    const TreeSpec &spec = m.trees[i];
    TreeCoder &c = coders[i];
    c.present = spec.present;
    // An absent tree is a single 0 bit and defaults to size 12.
    if (!spec.present) {
      b.put(0, 1);
      sizes[i] = spec.size >= 0 ? uint32_t(spec.size) : 12;
      continue;
    }
    b.put(1, 1);
    std::vector<uint32_t> leaves(spec.leaves.begin(), spec.leaves.end());
    // Without explicit leaves, the tree codes exactly the values the frames use.
    if (leaves.empty()) leaves.assign(used[i].begin(), used[i].end());
    std::set<uint32_t> coded(leaves.begin(), leaves.end());
    if (spec.escapes_set) {
      std::copy(spec.escapes, spec.escapes + 3, c.esc);
    } else {
      // The defaults are the three smallest values the tree does not code: with leaves {0, 1, 3},
      // the escapes become 2, 4 and 5.
      uint32_t next = 0;
      for (uint16_t &e : c.esc) {
        while (coded.count(next)) next++;
        e = uint16_t(next++);
      }
    }
    for (int k = 0; k < 3; k++) {
      c.esc_leaf[k] = spec.escape_leaves[k];
      // Escape leaves are added only to derived leaf sets; explicit leaves are used exactly as
      // given.
      if (spec.escape_leaves[k] && spec.leaves.empty() && !coded.count(c.esc[k])) {
        leaves.push_back(c.esc[k]);
        coded.insert(c.esc[k]);
      }
    }
    // Sorting places any added escape leaves among the others in ascending order, which fixes each
    // value's position in the balanced shape.
    if (spec.leaves.empty()) std::sort(leaves.begin(), leaves.end());
    // An empty tree still gets one leaf, 0, because a shape needs at least one.
    if (leaves.empty()) leaves.push_back(0);
    c.big = MakeShape(spec.shape, leaves);

    // Each big-tree leaf is written as its low byte's code in the low tree and its high byte's
    // code in the high tree, so those trees must cover every byte the leaves use.
    std::set<uint32_t> lows, highs;
    for (uint32_t v : leaves) {
      lows.insert(v & 255);
      highs.insert(v >> 8);
    }
    // Covering all 256 values lets a later record that reuses these trees code any leaf.
    if (spec.full_byte_trees)
      for (uint32_t v = 0; v < 256; v++) lows.insert(v), highs.insert(v);
    // Either writes 1 and the tree and remembers it, or writes 0 and copies the last tree written.
    // A reused tree may lack a byte, and the at lookups below then throw. Before any tree is
    // written, the copy is built fresh but never written.
    auto byte_tree = [&](bool write, const std::set<uint32_t> &values, Shape &out, const Shape *&last) {
      if (write) {
        out = MakeShape("", std::vector<uint32_t>(values.begin(), values.end()));
        b.put(1, 1);
        WriteByteTree(b, out);
        last = &out;
      } else {
        b.put(0, 1);
        if (last) out = *last;
        else out = MakeShape("", std::vector<uint32_t>(values.begin(), values.end())); /* invalid file */
      }
    };
    byte_tree(spec.write_low, lows, c.low, last_low);
    byte_tree(spec.write_high, highs, c.high, last_high);
    // The escapes follow the byte trees as 16-bit values. The big tree comes next: its shape bits,
    // with each leaf's two byte codes.
    for (uint16_t e : c.esc) b.put(e, 16);
    size_t leaf = 0;
    for (char ch : c.big.shape) {
      if (ch == '1') {
        b.put(1, 1);
        continue;
      }
      const uint32_t v = c.big.leaves[leaf++];
      b.put(0, 1);
      PutCode(b, c.low.codes.at(v & 255));
      PutCode(b, c.high.codes.at(v >> 8));
    }
    b.put(spec.drop_closing_bit ? 1 : 0, 1);
    sizes[i] = spec.size >= 0 ? uint32_t(spec.size) : 4 * Nodes(c.big.shape) + 12;
  }
}

// Coding is one byte per op: keep is 0x80|n, copy is 0x40|n and then the source, new is r, g and
// b. The first byte counts the chunk's 4-byte units, itself included, and zeros pad the rest. Five
// op bytes give (1+5+3)/4*4 = 8 bytes and a first byte of 2. Chunks over 255 units throw.
std::vector<uint8_t> PaletteChunk(const Frame &f) {
  if (!f.palette_raw.empty()) return f.palette_raw;
  std::vector<uint8_t> ops;
  for (const PaletteOp &op : f.palette) {
    switch (op.op) {
      case PalOp::kKeep: ops.push_back(uint8_t(0x80 | (op.n & 0x7F))); break;
      case PalOp::kCopy:
        ops.push_back(uint8_t(0x40 | (op.n & 0x3F)));
        ops.push_back(op.source);
        break;
      case PalOp::kNew:
        ops.push_back(uint8_t(op.r & 0x3F));
        ops.push_back(op.g);
        ops.push_back(op.b);
        break;
    }
  }
  const size_t length = (1 + ops.size() + 3) / 4 * 4;
  if (length / 4 > 255) throw std::logic_error("palette chunk too long");
  std::vector<uint8_t> chunk(length, 0);
  chunk[0] = uint8_t(length / 4);
  std::copy(ops.begin(), ops.end(), chunk.begin() + 1);
  return chunk;
}

void Put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}

// Recent values reset per frame, but random persists across frames through the reference, so one
// seed always gives the same file. A random escape choice takes bit 16 of a linear congruential
// step. Solid and skip runs have no blocks, so only their type value is sent.
std::vector<uint8_t> VideoStream(const Movie &m, const Frame &f, std::array<TreeCoder, 4> &coders,
                                 uint32_t &random) {
  if (f.raw_video) return f.video;
  Bits b;
  for (TreeCoder &c : coders) c.start_frame();
  auto escape = [&]() {
    if (m.escapes == EscapeUse::kAlways) return true;
    if (m.escapes == EscapeUse::kNever) return false;
    random = random * 1103515245u + 12345u;
    return (random >> 16 & 1u) != 0;
  };
  for (const BlockRun &r : f.runs) {
    coders[kType].put(b, TypeValue(r), escape());
    // Only version '4' full runs carry mode bits: 1 for double, 0 then 1 for half, 0 then 0 for
    // plain.
    if (r.kind == kFullBlocks && m.version == '4') {
      if (r.mode == kDouble) b.put(1, 1);
      else b.put(0, 1).put(r.mode == kHalf ? 1 : 0, 1);
    }
    for (const Block &blk : r.blocks) {
      if (r.kind == kMono) {
        coders[kMonoColour].put(b, blk.values.at(0), escape());
        coders[kMonoMap].put(b, blk.values.at(1), escape());
      } else {
        for (uint16_t v : blk.values) coders[kFull].put(b, v, escape());
      }
    }
  }
  return b.bytes;
}

}  // namespace

// Appends the low n bits of v, lowest first, into bit count % 8 of byte count / 8, adding a zero
// byte when a new one starts. put(5, 3) then put(1, 1) gives 1 + 4 + 8 = 13 in the first byte.
Bits &Bits::put(uint32_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; i++, count++) {
    if (count / 8 >= bytes.size()) bytes.push_back(0);
    if (v >> i & 1u) bytes[count / 8] |= uint8_t(1u << (count % 8));
  }
  return *this;
}

Written WriteMovie(const Movie &m) {
  Written w;
  Bits trees;
  std::array<TreeCoder, 4> coders;
  // With raw_trees every coder stays absent, so any frame with runs throws; only raw-video frames
  // can be coded then.
  if (m.raw_trees) {
    trees.bytes = m.tree_block;
    w.tree_sizes = m.raw_tree_sizes;
  } else {
    WriteTrees(m, trees, coders, w.tree_sizes);
  }
  // Bit 0 of the flags marks a ring frame stored last. The default count leaves it out, so 5
  // stored frames with flags 1 give a count of 4.
  const uint32_t ring = m.flags & 1u;
  const uint32_t n = uint32_t(m.frames.size());
  const uint32_t frame_count = m.frame_count >= 0 ? uint32_t(m.frame_count) : n - ring;

  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> types;
  uint32_t random = m.seed;
  for (size_t k = 0; k < m.frames.size(); k++) {
    const Frame &f = m.frames[k];
    std::vector<uint8_t> data;
    uint8_t type = 0;
    if (f.has_palette) {
      type |= 1;
      auto chunk = PaletteChunk(f);
      data.insert(data.end(), chunk.begin(), chunk.end());
    }
    size_t first_chunk = SIZE_MAX;
    for (const auto &[track, contents] : f.sound) {
      // Bit 0 marks a palette, and bit 1 + track marks a sound track: track 0 sets 2, track 6 sets
      // 128.
      type |= uint8_t(2u << track);
      if (first_chunk == SIZE_MAX) first_chunk = data.size();
      // The length word counts itself, so 10 bytes of contents give 14.
      Put32(data, uint32_t(contents.size() + 4));
      data.insert(data.end(), contents.begin(), contents.end());
    }
    auto video = VideoStream(m, f, coders, random);
    data.insert(data.end(), video.begin(), video.end());
    // Pads the frame with zeros to a multiple of four: 13 bytes become 16.
    data.resize((data.size() + 3) / 4 * 4, 0);
    // With the first chunk at 8 in a 24-byte frame, the new length is 20, so the chunk ends at 28.
    if (m.chunk_past_end && k == 0 && first_chunk != SIZE_MAX) { /* 4 bytes past the frame's end */
      const uint32_t length = uint32_t(data.size() - first_chunk + 4);
      for (int i = 0; i < 4; i++) data[first_chunk + i] = uint8_t(length >> (8 * i));
    }
    frames.push_back(std::move(data));
    types.push_back(type);
  }

  std::vector<uint8_t> &out = w.file;
  out.insert(out.end(), {'V', 'R', 'X', uint8_t(m.version)});
  Put32(out, m.width);
  Put32(out, m.height);
  Put32(out, frame_count);
  Put32(out, uint32_t(m.frame_rate));
  Put32(out, m.flags);
  // Seven zero words come next, then the tree block size, the four tree sizes, the seven track
  // formats and one more zero word.
  for (int t = 0; t < 7; t++) Put32(out, 0);
  Put32(out, uint32_t(trees.bytes.size()));
  for (uint32_t s : w.tree_sizes) Put32(out, s);
  for (uint32_t f : m.track_formats) Put32(out, f);
  Put32(out, 0);
  // Frame sizes are multiples of four, so the two low bits are free to carry size_flags.
  for (size_t k = 0; k < frames.size(); k++) Put32(out, uint32_t(frames[k].size()) | (m.frames[k].size_flags & 3u));
  // One type byte per stored frame, then the tree block, then the frames in order.
  out.insert(out.end(), types.begin(), types.end());
  w.tree_block_offset = uint32_t(out.size());
  out.insert(out.end(), trees.bytes.begin(), trees.bytes.end());
  for (auto &f : frames) {
    w.frame_offsets.push_back(uint32_t(out.size()));
    w.frame_sizes.push_back(uint32_t(f.size()));
    out.insert(out.end(), f.begin(), f.end());
  }
  return w;
}

/* ---- the painter: the format's own words, pixel by pixel ---- */

namespace {

// Copies read from a snapshot, so they see the entries as they were before this chunk. Keep
// advances n + 1 entries, copy takes n + 1 entries starting at source, and new widens three
// components into the next entry. Entries past 255 are ignored.
void PaintPalette(const Frame &f, std::array<uint8_t, 768> &palette) {
  const std::array<uint8_t, 768> old = palette;
  if (!f.palette_raw.empty()) throw std::logic_error("the painter reads palette operations only");
  uint32_t entry = 0;
  for (const PaletteOp &op : f.palette) {
    if (op.op == PalOp::kKeep) {
      entry += op.n + 1u;
    } else if (op.op == PalOp::kCopy) {
      uint32_t i = 0;
      for (; i <= op.n && entry < 256 && op.source + i < 256; i++, entry++)
        for (int c = 0; c < 3; c++) palette[3 * entry + c] = old[3 * (op.source + i) + c];
      if (i <= op.n && entry < 256) return; /* a copy from past entry 255 ends the chunk */
    } else if (entry < 256) {
      palette[3 * entry] = Widen(op.r);
      palette[3 * entry + 1] = Widen(op.g);
      palette[3 * entry + 2] = Widen(op.b);
      entry++;
    }
  }
}

}  // namespace

// The first call sizes the picture and zeroes it, and later frames draw over it. Blocks are 4 x 4
// in row-major order; with width 10 there are 2 blocks per row, and columns 8-9 are never painted.
// drawn is rebuilt every frame, and skip runs leave both pixels and drawn untouched.
void PaintFrame(const Movie &m, const Frame &f, Picture &p) {
  if (p.pixels.empty()) {
    p.width = m.width;
    p.height = m.height;
    p.pixels.assign(size_t(m.width) * m.height, 0);
  }
  if (f.has_palette) PaintPalette(f, p.palette);
  if (f.raw_video) throw std::logic_error("the painter reads runs only");
  const uint32_t per_row = m.width / 4, total = per_row * (m.height / 4);
  p.drawn.assign(total, 0);
  uint32_t block = 0;
  // With width 8 (2 blocks per row), block 3 is block row 1, column 1, so its pixel (0, 0) is at
  // row 4, column 4.
  auto pixel = [&](uint32_t blk, uint32_t x, uint32_t y) -> uint8_t & {
    return p.pixels[size_t(blk / per_row * 4 + y) * m.width + blk % per_row * 4 + x];
  };
  for (const BlockRun &r : f.runs) {
    // Once the last block is painted, any further runs are ignored.
    const uint32_t length = std::min<uint32_t>(kRun[r.index], total - block);
    for (uint32_t i = 0; i < length; i++, block++) {
      if (r.kind == kSkip) continue;
      p.drawn[block] = 1;
      for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) {
          uint8_t v = 0;
          if (r.kind == kSolid) {
            v = r.colour;
          } else if (r.kind == kMono) {
            const Block &b = r.blocks.at(i);
            // A set mask bit y * 4 + x picks B, the high byte; a clear bit picks A. Mask 0x0001
            // gives only the top-left pixel colour B.
            const bool set = b.values.at(1) >> (y * 4 + x) & 1u;
            v = uint8_t(set ? b.values[0] >> 8 : b.values[0] & 255);
          } else {
            const Block &b = r.blocks.at(i);
            uint16_t first, second;
            // Double: one value per pair of rows, with its low byte on the left two pixels and its
            // high byte on the right two.
            if (m.version == '4' && r.mode == kDouble) {
              const uint16_t value = b.values.at(y / 2);
              v = uint8_t(x < 2 ? value & 255 : value >> 8);
              pixel(block, x, y) = v;
              continue;
            }
            // Half: values 0 and 1 serve rows 0-1, and values 2 and 3 serve rows 2-3.
            if (m.version == '4' && r.mode == kHalf) {
              first = b.values.at(y / 2 * 2);
              second = b.values.at(y / 2 * 2 + 1);
            } else {
              first = b.values.at(y * 2);
              second = b.values.at(y * 2 + 1);
            }
            // The second value covers x 0-1 and the first covers x 2-3, with the low byte on even
            // x; this matches the order FullBlock stores.
            const uint16_t value = x < 2 ? second : first;
            v = uint8_t(x % 2 ? value >> 8 : value & 255);
          }
          pixel(block, x, y) = v;
        }
    }
    if (block >= total) break;
  }
}

// Each entry is a copy taken after its frame, while pixels and palette carry on from the all-zero
// start.
std::vector<Picture> PaintMovie(const Movie &m) {
  std::vector<Picture> out;
  Picture p;
  for (const Frame &f : m.frames) {
    PaintFrame(m, f, p);
    out.push_back(p);
  }
  return out;
}

// Keeps the top five bits of red and blue, and six of green for 565 or five for 555. White gives
// 0xFFFF in 565 and 0x7FFF in 555.
uint16_t Colour16(const std::array<uint8_t, 768> &palette, uint8_t index, bool rgb565) {
  const uint32_t r = palette[3 * index], g = palette[3 * index + 1], b = palette[3 * index + 2];
  if (rgb565) return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
  return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

// Mode 4 writes each picture row to two output rows, mode 2 to every other row, and any other mode
// to one row. Rows then shift by top and flip when bottom_up is set: with 100 rows and top 2,
// picture row 0 goes to row 97. Pixels go out little-endian, and at throws outside the buffer.
void Render(const Picture &p, const Layout &l, std::vector<uint8_t> &buffer, bool drawn_only) {
  for (uint32_t y = 0; y < p.height; y++) {
    std::vector<uint32_t> out_rows;
    if (l.line_mode == 4) out_rows = {2 * y, 2 * y + 1};
    else if (l.line_mode == 2) out_rows = {2 * y};
    else out_rows = {y};
    for (uint32_t oy : out_rows) {
      const uint32_t row = l.bottom_up ? l.rows - 1 - (l.top + oy) : l.top + oy;
      for (uint32_t x = 0; x < p.width; x++) {
        // The block index follows the stored picture's rows, not the output rows.
        if (drawn_only && !p.drawn.at(y / 4 * (p.width / 4) + x / 4)) continue;
        const uint8_t index = p.pixels[size_t(y) * p.width + x];
        const size_t at = size_t(row) * l.pitch + size_t(l.left + x) * l.bytes_per_pixel;
        if (l.bytes_per_pixel == 1) {
          buffer.at(at) = index;
        } else {
          const uint16_t c = Colour16(p.palette, index, l.rgb565);
          buffer.at(at) = uint8_t(c);
          buffer.at(at + 1) = uint8_t(c >> 8);
        }
      }
    }
  }
}

// Deltas between consecutive frames go to one tree per channel, or to a low-byte tree 2c and a
// high-byte tree 2c + 1 for 16-bit samples. The stream holds three flag bits, each tree after a 1
// bit, the first frame's samples, and then every delta's code in the order it was taken.
std::vector<uint8_t> DpcmStream(const std::vector<uint8_t> &pcm, bool stereo, bool sixteen) {
  const uint32_t channels = stereo ? 2 : 1, width = sixteen ? 2 : 1, frame = channels * width;
  const size_t frames = pcm.size() / frame;
  auto sample = [&](size_t f, uint32_t c) {
    const size_t at = f * frame + c * width;
    return sixteen ? uint32_t(pcm[at] | pcm[at + 1] << 8) : uint32_t(pcm[at]);
  };
  /* the deltas of each tree, in the order they are sent */
  const uint32_t trees = channels * width;
  std::vector<std::vector<uint32_t>> deltas(trees);
  std::vector<uint32_t> order; /* tree index of every delta sent */
  for (size_t f = 1; f < frames; f++)
    for (uint32_t c = 0; c < channels; c++) {
      // Deltas wrap: 8-bit samples 10 then 5 give 251.
      const uint32_t diff = (sample(f, c) - sample(f - 1, c)) & (sixteen ? 0xFFFFu : 0xFFu);
      if (sixteen) {
        deltas[2 * c].push_back(diff & 255);
        deltas[2 * c + 1].push_back(diff >> 8);
        order.push_back(2 * c);
        order.push_back(2 * c + 1);
      } else {
        deltas[c].push_back(diff);
        order.push_back(c);
      }
    }
  Bits b;
  b.put(1, 1).put(stereo, 1).put(sixteen, 1);
  std::vector<Shape> shapes;
  for (uint32_t t = 0; t < trees; t++) {
    std::set<uint32_t> used(deltas[t].begin(), deltas[t].end());
    // With fewer than two frames there are no deltas, and the tree gets a single leaf 0.
    if (used.empty()) used.insert(0);
    shapes.push_back(MakeShape("", std::vector<uint32_t>(used.begin(), used.end())));
    b.put(1, 1);
    WriteByteTree(b, shapes.back());
  }
  if (frames) {
    // The last channel goes first, and 16-bit samples send the high byte before the low one.
    for (int c = int(channels) - 1; c >= 0; c--) {
      const uint32_t s = sample(0, uint32_t(c));
      if (sixteen) b.put(s >> 8, 8);
      b.put(s & 255, 8);
    }
  }
  std::vector<size_t> next(trees, 0);
  for (uint32_t t : order) PutCode(b, shapes[t].codes.at(deltas[t][next[t]++]));
  return b.bytes;
}

// As sound contents, WriteMovie adds the outer length word ahead of the unpacked size.
std::vector<uint8_t> CompressedChunk(uint32_t unpacked, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> out;
  Put32(out, unpacked);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

BlockRun Skip(uint8_t index) {
  BlockRun r;
  r.kind = kSkip;
  r.index = index;
  return r;
}

BlockRun Solid(uint8_t index, uint8_t colour) {
  BlockRun r;
  r.kind = kSolid;
  r.index = index;
  r.colour = colour;
  return r;
}

// a goes in the low byte and b in the high byte.
Block MonoBlock(uint8_t a, uint8_t b, uint16_t mask) { return Block{{uint16_t(a | b << 8), mask}}; }

// Per row, pixels 2-3 come first and pixels 0-1 second, so row [1, 2, 3, 4] gives 0x0403 and then
// 0x0201.
Block FullBlock(const std::array<uint8_t, 16> &px) {
  Block b;
  for (int y = 0; y < 4; y++) {
    b.values.push_back(uint16_t(px[4 * y + 2] | px[4 * y + 3] << 8));
    b.values.push_back(uint16_t(px[4 * y] | px[4 * y + 1] << 8));
  }
  return b;
}

}  // namespace vanttest
