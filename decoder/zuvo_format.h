/* The Zuvo container: header, per-track arrays, frame index and frame records.
 *
 * Layout of a file with T sound tracks and an index sized for F frames, all values unsigned
 * 32-bit little-endian words:
 *   0              header (ZuvoFileHeader, 44 bytes)
 *   44             T largest decoded byte counts
 *   44 + 4T        T track format words
 *   44 + 8T        T track ids
 *   44 + 12T       F + 1 index entries (file offset of each record, bit 0 = key frame)
 *   behind them    the frame records
 * A frame record holds one sound packet per track (u32 P, then when P != 0 u32 D and P - 4
 * bytes of sound frames), the alpha section when the file has alpha (u32 A counting itself),
 * in version i a Y length word (u32 L counting itself), the coded Y plane and, unless grey,
 * the two coded chroma planes.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_FORMAT_H
#define ZUVO_DECODER_FORMAT_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZUVO_HEADER_BYTES = 44,
  ZUVO_HEADER_WORDS = 11,
  /* Zero bytes kept behind every frame buffer the reader fills, so that a bit reader that
   * loads a few words ahead never leaves the buffer. */
  ZUVO_FRAME_PAD = 64,
  /* The most decoded bytes one sound packet yields: players decode no larger packet (a damaged
   * count beyond it is skipped rather than allocated), and writers make none. */
  ZUVO_PACKET_MAX_DECODED = 64 << 20
};

/* Signatures as little-endian words: "ZUV" then the version letter in the top byte. */
#define ZUVO_SIGNATURE_BASE 0x0056555Au /* "ZUV\0" */
#define ZUVO_SIGNATURE(letter) (ZUVO_SIGNATURE_BASE | ((uint32_t)(uint8_t)(letter) << 24))
#define ZUVO_SIGNATURE_F ZUVO_SIGNATURE('f')
#define ZUVO_SIGNATURE_G ZUVO_SIGNATURE('g')
#define ZUVO_SIGNATURE_H ZUVO_SIGNATURE('h')
#define ZUVO_SIGNATURE_I ZUVO_SIGNATURE('i')

/* Header flags word (offset 36). */
#define ZUVO_HDR_DISPLAY_SHIFT 28
#define ZUVO_HDR_DISPLAY_MASK 0x70000000u
#define ZUVO_HDR_ALPHA 0x100000u
#define ZUVO_HDR_GREY 0x20000u

/* Track format word. */
#define ZUVO_TRACK_RATE_MASK 0xFFFFu
#define ZUVO_TRACK_DCT 0x10000000u
#define ZUVO_TRACK_STEREO 0x20000000u
#define ZUVO_TRACK_16BIT 0x40000000u
#define ZUVO_TRACK_DFT 0x80000000u

/* Index entry: bit 0 is the key-frame flag, the rest the record's file offset. */
#define ZUVO_INDEX_KEY 1u
#define ZUVO_INDEX_OFFSET(entry) ((uint32_t)(entry) & ~1u)

/* The 44-byte header, eleven words in file order. */
typedef struct ZuvoFileHeader {
  uint32_t signature;
  uint32_t size_minus_8;
  uint32_t frames_written;
  uint32_t largest_frame;
  uint32_t index_size;
  uint32_t width;
  uint32_t height;
  uint32_t rate_num;
  uint32_t rate_den;
  uint32_t flags;
  uint32_t track_count;
} ZuvoFileHeader;

#ifdef __cplusplus
static_assert(sizeof(ZuvoFileHeader) == ZUVO_HEADER_BYTES, "header is eleven words");
#endif

/* Explicit little-endian loads and stores, independent of alignment and host order. */
static inline uint32_t ZuvoLoad32(const void *p) {
  const uint8_t *b = (const uint8_t *)p;
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
static inline uint16_t ZuvoLoad16(const void *p) {
  const uint8_t *b = (const uint8_t *)p;
  return (uint16_t)(b[0] | (b[1] << 8));
}
static inline void ZuvoStore32(void *p, uint32_t v) {
  uint8_t *b = (uint8_t *)p;
  b[0] = (uint8_t)v;
  b[1] = (uint8_t)(v >> 8);
  b[2] = (uint8_t)(v >> 16);
  b[3] = (uint8_t)(v >> 24);
}

/* The version letter of a signature, or 0 when it is not one of "ZUVf" .. "ZUVi". */
static inline char ZuvoSignatureVersion(uint32_t signature) {
  if ((signature & 0x00FFFFFFu) != ZUVO_SIGNATURE_BASE) return 0;
  char letter = (char)(signature >> 24);
  return (letter >= 'f' && letter <= 'i') ? letter : 0;
}

/* Decodes the 44 header bytes at p. */
static inline void ZuvoHeaderLoad(ZuvoFileHeader *h, const void *p) {
  const uint8_t *b = (const uint8_t *)p;
  uint32_t w[ZUVO_HEADER_WORDS];
  for (int i = 0; i < ZUVO_HEADER_WORDS; i++) w[i] = ZuvoLoad32(b + 4 * i);
  memcpy(h, w, sizeof w);
}
/* Encodes a header into 44 bytes at p. */
static inline void ZuvoHeaderStore(const ZuvoFileHeader *h, void *p) {
  uint8_t *b = (uint8_t *)p;
  uint32_t w[ZUVO_HEADER_WORDS];
  memcpy(w, h, sizeof w);
  for (int i = 0; i < ZUVO_HEADER_WORDS; i++) ZuvoStore32(b + 4 * i, w[i]);
}

/* Null when a header read from a file of available bytes can begin a movie, else the text
 * that ZuvoOpen fails with: the signature, a frame count, sides and a rate within the
 * format's bounds, and the track arrays and frame index inside the file. */
const char *ZuvoHeaderRefusal(const ZuvoFileHeader *h, uint64_t available);

/* File offset of the frame index for T tracks. */
static inline uint64_t ZuvoIndexOffset(uint32_t track_count) {
  return ZUVO_HEADER_BYTES + 12ull * track_count;
}

/* The sections of one frame record, found by walking it (ZuvoFrameParts). */
enum { ZUVO_MAX_PARSED_TRACKS = 64 };
typedef struct ZuvoFrameParts {
  uint32_t plane_offset;  /* first byte after the sound packets */
  uint32_t alpha_offset;  /* coded alpha plane (0 when there is no alpha section) */
  uint32_t alpha_bytes;   /* its length */
  uint32_t y_offset;      /* coded Y plane */
  uint32_t y_bytes;       /* its length from the Y length word; version f..h: up to the end */
  uint32_t record_bytes;  /* the whole record */
} ZuvoFrameParts;

/* Walks a frame record of size bytes: the track_count sound packets, the alpha section when
 * header_flags has ZUVO_HDR_ALPHA, the Y length word when has_y_length (version i).
 * Each packet's (offset, bytes) from its P word onwards may be stored in packets (2 words per
 * track, up to max_packets tracks; may be null).  Returns 1 when every length stays inside the
 * record, 0 when the record is damaged. */
int ZuvoFrameWalk(const uint8_t *record, uint32_t size, uint32_t track_count,
                  uint32_t header_flags, int has_y_length, ZuvoFrameParts *parts,
                  uint32_t *packets, uint32_t max_packets);

#ifdef __cplusplus
}
#endif

#endif
