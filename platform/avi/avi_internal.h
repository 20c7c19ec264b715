// The records behind the AVI handles, shared by the reader, the frame getter and the writer.
#ifndef ZUVO_PLATFORM_AVI_INTERNAL_H
#define ZUVO_PLATFORM_AVI_INTERNAL_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avi/avi.h"
#include "platform/avi/avi_writer_state.h"

namespace zuvo_avi {

// One data chunk of a stream: where its data lies and whether it is a key frame.
struct Chunk {
  uint64_t offset;  // of the chunk's data (behind its 8-byte header)
  uint32_t size;
  uint32_t key;     // 1 for a key frame
};

// A palette-change chunk: it applies from the frame that follows it in the file on.
struct PaletteChange {
  uint32_t frame;   // number of the stream's frames before it
  uint64_t offset;  // of its data
  uint32_t size;
};

}  // namespace zuvo_avi

struct AVIFILE;

struct AVISTREAM {
  AVIFILE *file = nullptr;  // null for a compressed stream, which sits on source
  AVISTREAM *source = nullptr;
  uint32_t refs = 0;
  uint32_t number = 0;      // place among the file's streams
  AVISTREAMINFOA info{};    // from the stream header; dwLength from the index
  std::vector<uint8_t> format;
  uint32_t sample_size = 0; // bytes per sample; 0 when each chunk is one sample
  bool bad_rate = false;    // rate or scale 0: the stream does not open
  std::vector<zuvo_avi::Chunk> chunks;
  std::vector<uint64_t> first_sample;  // fixed sample size: first sample of each chunk, then the total
  std::vector<zuvo_avi::PaletteChange> palette_changes;
  std::unique_ptr<zuvo_avi::StreamWriter> writer;
};

struct AVIFILE {
  int fd = -1;
  bool owns_fd = true;  // closed with the file
  uint64_t size = 0;
  uint32_t refs = 0;
  uint32_t mode = 0;
  // The main header's fields that the file record reports.
  uint32_t micro_sec_per_frame = 0;
  uint32_t max_bytes_per_sec = 0;
  uint32_t flags = 0;
  uint32_t suggested_buffer = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::unique_ptr<AVISTREAM>> streams;
  std::unique_ptr<zuvo_avi::FileWriter> writer;
};

namespace zuvo_avi {

// Reads exactly size bytes at offset; false when the file ends first or an error occurs.
bool read_at(int fd, uint64_t offset, void *buf, size_t size);

inline uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const uint8_t *p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }
inline void put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Parses a file opened for reading: headers, streams and their indexes.
int32_t parse_file(AVIFILE *file);

// Index of the chunk holding sample s of a fixed-sample-size stream (binary search).
size_t chunk_of_sample(const AVISTREAM *s, uint64_t sample);

// The stream's format with the palette in effect at frame rel (0-based) applied.
std::vector<uint8_t> format_at(const AVISTREAM *s, uint32_t rel);

// Writer side, called from the shared calls.
int32_t writer_create(AVIFILE *file, const char *name);
// Makes the writer of a file whose fd is set.
void writer_start(AVIFILE *file, const char *name);
// Writes the headers and ends the writer; false when any write failed, then or earlier.
bool writer_finish(AVIFILE *file);
void writer_release_compressed(AVISTREAM *s);

// The size that a RIFF list of a file being written stays below (1 GB); tests lower it.
void set_riff_limit(uint64_t bytes);

}  // namespace zuvo_avi

#endif
