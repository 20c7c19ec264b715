/* The Vantor movie file: header, frame tables, palette chunks and the chunks of a frame.
 *
 * A file is a 104-byte header, one u32 size and one type byte per stored frame, the tree
 * block, then the frames one after another.  Every check here bounds what it reads by the
 * bytes it is given and reports damage through its result.  Compiles as C and as C++. */
#ifndef ZUVO_VANTOR_FORMAT_H
#define ZUVO_VANTOR_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VANT_HEADER_SIZE 104u
#define VANT_TRACKS 7u

/* Header flags. */
#define VANT_FLAG_RING 1u
#define VANT_LINE_MODE_MASK 6u
#define VANT_LINE_INTERLACED 2u
#define VANT_LINE_DOUBLED 4u

/* Track format word. */
#define VANT_FORMAT_RATE_MASK 0xFFFFFFu
#define VANT_FORMAT_CODEC_MASK 0x0C000000u
#define VANT_FORMAT_CODEC_DCT 0x04000000u
#define VANT_FORMAT_STEREO 0x10000000u
#define VANT_FORMAT_16BIT 0x20000000u
#define VANT_FORMAT_SOUND 0x40000000u
#define VANT_FORMAT_COMPRESSED 0x80000000u

/* Frame type byte: bit 0 palette chunk, bit 1 + t a sound chunk of track t. */
#define VANT_TYPE_PALETTE 1u

/* Largest width and stored height the reader takes. */
#define VANT_MAX_SIDE 16384u
/* Largest node memory a 16-bit tree can need: 2 x 65536 - 1 nodes and three escape slots. */
#define VANT_MAX_TREE_SIZE (4u * (2u * 65536u - 1u) + 12u)

typedef struct VantHeader {
  char signature[4];          /* "VRX2" or "VRX4" */
  uint32_t width;             /* a multiple of 4 */
  uint32_t height;            /* stored rows; a multiple of 4 */
  uint32_t frame_count;       /* the ring frame not counted */
  int32_t frame_rate;         /* > 0 ms per frame, < 0 minus the period in 1/100000 s */
  uint32_t flags;             /* VANT_FLAG_RING, line mode */
  uint32_t track_words[7];    /* not used */
  uint32_t tree_block_size;
  uint32_t tree_sizes[4];     /* mono map, mono colour, full, type */
  uint32_t track_formats[7];
  uint32_t reserved;
} VantHeader;

/* Failure reasons of the checks and of opening. */
typedef enum VantError {
  VANT_OK = 0,
  VANT_ERR_SIGNATURE,
  VANT_ERR_SIZE,         /* width or height not a nonzero multiple of 4 within the caps */
  VANT_ERR_FRAME_COUNT,  /* more frames than the file can describe */
  VANT_ERR_TREE_SIZE,    /* a tree size outside 4 .. VANT_MAX_TREE_SIZE */
  VANT_ERR_TREE_BLOCK,   /* the tree block does not fit the file */
  VANT_ERR_TREE,         /* the tree block holds no valid trees for the sizes it names */
  VANT_ERR_OPEN,         /* the file could not be opened or read */
  VANT_ERR_MEMORY
} VantError;

/* The text of a reason, for messages. */
const char *VantErrorText(VantError error);

/* Header from its 104 file bytes (little-endian fields). */
void VantReadHeader(VantHeader *header, const uint8_t bytes[VANT_HEADER_SIZE]);

/* Stored frames N: the frame count plus one for the ring frame. */
uint64_t VantStoredFrames(const VantHeader *header);

/* Checks the header against the bytes the file holds from its start (file_bytes, header
 * included): signature, sizes, N <= (file_bytes - 104) / 5, tree sizes, tree block. */
VantError VantCheckHeader(const VantHeader *header, uint64_t file_bytes);

/* Frame period in 1/100000 s: rate x 100, -rate, or 0. */
uint32_t VantFramePeriod(int32_t frame_rate);

/* The 6-bit to 8-bit widening table. */
extern const uint8_t VantT[64];
/* Run lengths by type-value index. */
extern const uint16_t VantRun[64];

/* Applies the palette chunk at chunk (chunk_bytes available, at least 1) to palette (768
 * bytes), reading copies from the palette as it was before.  The chunk's own length is 4 x
 * its first byte; operations are read only inside it, and one that would pass entry 255 is
 * cut there.  Returns the chunk's length, or 0 when it is invalid (length byte 0, or longer
 * than chunk_bytes); the palette is then unchanged. */
uint32_t VantApplyPaletteChunk(uint8_t palette[768], const uint8_t *chunk, uint32_t chunk_bytes);

/* The parts of one frame. */
typedef struct VantFrameParts {
  const uint8_t *palette;              /* palette chunk or null */
  uint32_t palette_bytes;
  const uint8_t *track_chunks[7];      /* sound chunk of each track (its length word first) or null */
  uint32_t track_bytes[7];             /* the chunk's length, its length word included */
  const uint8_t *video;                /* the video bit stream */
  uint32_t video_bytes;
} VantFrameParts;

/* Walks one frame of frame_bytes bytes with type byte type.  Returns 0, or -1 when a chunk is
 * shorter than its own header or runs past the frame's end; the parts found before the damage
 * are filled, the rest are null with a video stream of 0 bytes. */
int VantWalkFrame(const uint8_t *frame, uint32_t frame_bytes, uint8_t type, VantFrameParts *parts);

static inline uint32_t VantLoad32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

#ifdef __cplusplus
}
#endif

#endif
