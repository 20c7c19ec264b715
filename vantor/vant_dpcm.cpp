/* DPCM sound decoding over byte trees. */
#include "vantor/vant_dpcm.h"

#include <algorithm>

#include "vantor/vant_bits.h"
#include "vantor/vant_trees.h"

namespace {

// Decodes DPCM sound from a bit header, delta trees and base samples. The header says whether
// samples follow, whether they are stereo and whether they are 16-bit. One delta byte tree is read
// per byte of a sample frame and given an 8-bit lookup. The base samples are read next; each later
// frame adds tree-decoded deltas to the running samples. The one decode routine writes either into
// a wrapping ring or into a plain buffer, and the two exported entry points only check their
// arguments and pick that mode.
constexpr uint32_t kLeaf = 0x80000000u;
constexpr uint32_t kLookupBits = 8;

/* A delta byte tree with a lookup of its first 8 bits: node index x 16 + bits taken. */
struct DeltaTree {
  uint32_t area[VANT_BYTE_TREE_WORDS];
  uint16_t lookup[1u << kLookupBits];

  void fill(uint32_t node, uint32_t depth, uint32_t code) {
    // A leaf, or a node reached after 8 bits, ends the fill. Its entry covers every 8-bit index
    // whose low depth bits equal code: a leaf at depth 3 with code 5 fills indices 5, 13, 21 and
    // so on up to 253.
    if ((area[node] & kLeaf) || depth == kLookupBits) {
      for (uint32_t i = code; i < (1u << kLookupBits); i += 1u << depth) lookup[i] = uint16_t(node << 4 | depth);
      return;
    }
    // The 0 branch is the next node and the 1 branch lies area[node] / 4 nodes further on. The 1
    // branch sets bit depth, so the first bit taken sits lowest in the lookup index.
    fill(node + 1, depth + 1, code);
    fill(node + area[node] / 4, depth + 1, code | 1u << depth);
  }

  uint32_t decode(VantBitReader *r) const {
    VantBitsFill(r);
    // One 8-bit peek jumps to the node those bits reach, and only the bits that path used are
    // dropped. Trees deeper than 8 levels go on one bit at a time.
    const uint32_t e = lookup[VantBitsPeek(r, kLookupBits)];
    VantBitsDrop(r, e & 15u);
    uint32_t node = e >> 4;
    while (!(area[node] & kLeaf)) node += VantBitsGetBit(r) ? area[node] / 4 : 1;
    // Leaves keep the delta byte in their low 8 bits.
    return area[node] & 0xFFu;
  }
};

/* Decodes into [start, end) from *write on, wrapping at end.  With linear, end is start +
 * capacity cut to whole sample frames once the layout is known. */
uint32_t decode(const uint8_t *stream, uint32_t bytes, uint32_t unpacked, uint8_t *start, uint8_t *end,
                uint8_t **write, bool linear) {
  VantBitReader r;
  VantBitsInit(&r, stream, bytes);
  // A first bit of 0 means no samples follow, so nothing is written.
  if (!VantBitsGetBit(&r)) return 0;
  const bool stereo = VantBitsGetBit(&r) != 0;
  const bool sixteen = VantBitsGetBit(&r) != 0;
  // One tree per byte of a sample frame: 1 for 8-bit mono, 2 for stereo or 16-bit, 4 for 16-bit
  // stereo.
  const uint32_t tree_count = (stereo ? 2u : 1u) * (sixteen ? 2u : 1u);
  DeltaTree trees[4];
  for (uint32_t i = 0; i < tree_count; i++) {
    VantBitsGetBit(&r); /* written as 1, not looked at */
    if (VantReadByteTree(&r, trees[i].area) != 0) return 0;
    trees[i].fill(0, 0, 0);
  }
  // A zero unpacked size or a stream that ended inside the trees writes nothing.
  if (unpacked == 0 || VantBitsOverrun(&r)) return 0;

  const uint32_t frame = (stereo ? 2u : 1u) * (sixteen ? 2u : 1u);
  // The end is cut to whole frames: a capacity of 7 for 16-bit mono gives an end 6 bytes on, so p
  // meets end exactly.
  if (linear) end = start + (uint64_t(end - start) / frame) * frame;
  const uint64_t ring = uint64_t(end - start);
  // A ring size that is a multiple of 4 is divisible by every frame size (1, 2 or 4), so p lands
  // on end exactly.
  if (ring == 0 || (!linear && ring % 4) || *write < start || *write >= end || uint64_t(*write - start) % frame)
    return 0;
  // At most one ring's worth: unpacked 1001 for 16-bit stereo with a 4096-byte ring gives 250
  // frames.
  const uint64_t frames = std::min<uint64_t>(unpacked / frame, ring / frame);

  /* the base samples: high byte before low, channel 1 before channel 0 */
  uint32_t s0, s1 = 0;
  if (sixteen) {
    if (stereo) {
      s1 = VantBitsGet(&r, 8) << 8;
      s1 |= VantBitsGet(&r, 8);
    }
    s0 = VantBitsGet(&r, 8) << 8;
    s0 |= VantBitsGet(&r, 8);
  } else {
    if (stereo) s1 = VantBitsGet(&r, 8);
    s0 = VantBitsGet(&r, 8);
  }
  if (VantBitsOverrun(&r)) return 0;

  uint8_t *p = *write;
  uint32_t written = 0;
  for (uint64_t f = 0; f < frames; f++) {
    // The first frame writes the base samples unchanged. Later frames add deltas modulo the sample
    // width, low-byte tree before high-byte tree.
    if (f) {
      if (sixteen) {
        s0 = (s0 + trees[0].decode(&r) + (trees[1].decode(&r) << 8)) & 0xFFFFu;
        if (stereo) s1 = (s1 + trees[2].decode(&r) + (trees[3].decode(&r) << 8)) & 0xFFFFu;
      } else {
        s0 = (s0 + trees[0].decode(&r)) & 0xFFu;
        if (stereo) s1 = (s1 + trees[1].decode(&r)) & 0xFFu;
      }
      // The frame whose deltas ran off the stream is not written, so written counts only whole
      // frames.
      if (VantBitsOverrun(&r)) break; /* the stream ended inside this sample frame */
    }
    if (sixteen) {
      // Samples are stored little-endian, channel 0 first.
      p[0] = uint8_t(s0);
      p[1] = uint8_t(s0 >> 8);
      if (stereo) {
        p[2] = uint8_t(s1);
        p[3] = uint8_t(s1 >> 8);
      }
    } else {
      p[0] = uint8_t(s0);
      if (stereo) p[1] = uint8_t(s1);
    }
    p += frame;
    if (p == end) p = start;
    written += frame;
  }
  *write = p;
  return written;
}

}  // namespace

uint32_t VantDecompressSound(const uint8_t *stream, uint32_t bytes, uint32_t unpacked, VantSoundRing *ring) {
  // A null ring or an empty or reversed range writes nothing; decode checks the rest.
  if (!ring || !ring->start || ring->end <= ring->start) return 0;
  return decode(stream, bytes, unpacked, ring->start, ring->end, &ring->write, false);
}

uint32_t VantDecompressSoundTo(const uint8_t *stream, uint32_t bytes, uint32_t unpacked, uint8_t *out,
                               uint32_t capacity) {
  if (!out || capacity == 0) return 0;
  // A local write pointer, since a plain buffer has none of its own to move on.
  uint8_t *write = out;
  return decode(stream, bytes, unpacked, out, out + capacity, &write, true);
}
