// The state of a file being written and of each of its streams.
#ifndef ZUVO_PLATFORM_AVI_WRITER_STATE_H
#define ZUVO_PLATFORM_AVI_WRITER_STATE_H

#include <cstdint>
#include <string>
#include <vector>

namespace zuvo_avi {

constexpr uint32_t kReserveStreams = 4;      // streams that fit the header room in any case
constexpr uint32_t kSuperEntries = 256;      // RIFF lists a stream's super index can name
constexpr uint32_t kFormatRoom = 40 + 1024;  // a bitmap header with a full palette

struct SegmentEntry {
  uint64_t offset;  // of the chunk's data
  uint32_t size;
  bool key;
};

struct SuperEntry {
  uint64_t offset;  // of an ix## chunk
  uint32_t size;    // of the whole chunk
  uint32_t duration;
};

struct StreamWriter {
  std::vector<uint8_t> format;        // the first format set: the stream's strf
  std::vector<uint8_t> last_format;   // the latest format set
  bool format_set = false;
  uint32_t data_id = 0;               // '##db', '##dc' or '##wb'
  uint32_t handler = 0;               // the stream header's handler
  uint32_t sample_size = 0;           // bytes per sample; 0 for video
  uint64_t length = 0;                // samples written
  uint32_t max_chunk = 0;
  std::vector<SegmentEntry> segment;  // chunks of the current RIFF list
  std::vector<SuperEntry> super;
  bool palette_changes = false;
  // A compressed stream (file null, source the stream below it).
  bool compressed = false;
  int quality = 0;
  std::vector<uint8_t> rows;          // a frame as bottom-up 24-bit rows, before encoding
};

struct FileWriter {
  std::string name;
  int fd = -1;
  bool started = false;      // header room reserved and the first movi list begun
  bool failed = false;       // a write failed; the file is incomplete
  uint32_t header_room = 0;  // bytes in front of the first movi list
  uint64_t pos = 0;          // end of what was written
  uint64_t riff_start = 0;
  uint64_t movi_start = 0;   // of the current movi list's 'LIST'
  bool first_riff = true;
  bool odml = false;
  std::vector<uint8_t> idx1;
  uint64_t first_riff_frames = 0;
  uint64_t first_riff_size = 0;
  uint64_t data_bytes = 0;
};

}  // namespace zuvo_avi

#endif
