// The movie as the atom reader finds it: the header, and per track its header, its edit, its
// media header and handler, its first sample description and its sample table, every chunk
// already checked against the file.
#ifndef ZUVO_PLATFORM_QUICKTIME_QT_MOVIE_H
#define ZUVO_PLATFORM_QUICKTIME_QT_MOVIE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zuvo_qt {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t be64(const uint8_t *p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }
inline uint32_t le32(const uint8_t *p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Runs of samples of one duration (stts).
struct TimeRun {
  uint32_t count, delta;
  uint32_t first_sample;  // filled when the table is built
  uint64_t start_time;
};

// One chunk: where it lies and which samples it holds.
struct Chunk {
  uint64_t offset;
  uint64_t bytes;
  uint32_t first_sample;
  uint32_t samples;
};

struct SampleTable {
  std::vector<TimeRun> times;
  std::vector<Chunk> chunks;
  uint32_t constant_size = 0;    // every sample's size, or 0: sizes below
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> sync;    // 1-based sample numbers of key frames; empty: all
  uint32_t sample_count = 0;     // samples that every table covers and that lie in the file
  uint64_t duration = 0;         // sum of the sample durations kept
};

// The part of its media that a track shows: after lead_in movie time units of nothing, the
// media from media_time on, for duration movie units (0: to the media's end).
struct Edit {
  uint64_t lead_in = 0;
  uint64_t media_time = 0;
  uint64_t duration = 0;
};

struct Track {
  uint64_t file_size = 0;        // bounds every chunk
  uint32_t id = 0;
  uint32_t flags = 0;            // tkhd flags: bit 0 enabled
  uint32_t width = 0, height = 0;  // tkhd display size, integer part
  Edit edit;
  bool no_edit = false;          // an edit list of empty edits only: the track shows nothing
  uint32_t media_scale = 0;      // mdhd time scale
  uint64_t media_duration = 0;
  uint32_t handler = 0;          // hdlr component subtype: 'vide', 'soun', ...
  uint32_t format = 0;           // the first sample description's data format
  std::vector<uint8_t> description;  // the first sample description, from its size field on
  SampleTable table;
};

struct Movie {
  int fd = -1;
  uint64_t file_size = 0;
  uint32_t time_scale = 0;
  uint64_t duration = 0;
  std::vector<Track> tracks;
};

// The atoms of a movie file as a tree: type, size, depth, and where the atom starts.
struct AtomEntry {
  uint32_t type;
  uint64_t offset;  // in the file, or in the uncompressed movie atom when inside one
  uint64_t size;
  int depth;
  bool compressed;  // inside a compressed movie atom
};

// Opens and parses a movie file; false with a reason when it cannot be read.
bool open_movie(const char *name, Movie *movie, std::string *why);
// True when a whole file of size bytes held at bytes has a movie atom among its top-level
// atoms, walked as open_movie walks them (without one, open_movie refuses the file).
bool holds_movie_atom(const uint8_t *bytes, uint64_t size);
void close_movie(Movie *movie);
// Parses a movie atom held in memory (its header included) into movie's tracks; the file
// size bounds the chunks.  False with a reason for damage.
bool parse_movie_atom(const uint8_t *data, size_t size, Movie *movie, std::string *why);
// Lists the atom tree of a file, descending into the containers that the reader knows and
// into a compressed movie atom.
bool list_atoms(const char *name, std::vector<AtomEntry> *out, std::string *why);

// Reads count bytes at offset; false when the file gives fewer.
bool read_at(int fd, uint64_t offset, void *buf, size_t count);

// Builds the chunks and the time runs from the raw tables (stsc's first chunks and samples
// per chunk, the chunk offsets, the number of sizes in stsz), keeping the samples that every
// table covers and whose chunks lie inside the file.
void build_table(SampleTable *t, const std::vector<uint32_t> &first_chunk,
                 const std::vector<uint32_t> &per_chunk, const std::vector<uint64_t> &offsets,
                 uint32_t size_count, uint64_t file_size);

// Sample table queries.  Sample numbers count from 0.
uint32_t sample_size(const SampleTable &t, uint32_t sample);
// The chunk holding sample, and the sample's offset in the file.
bool sample_location(const SampleTable &t, uint32_t sample, uint64_t *offset, uint32_t *size);
uint64_t sample_time(const SampleTable &t, uint32_t sample);
// The sample shown at media time (the last one that starts at or before it); false past
// the media's end.
bool sample_at(const SampleTable &t, uint64_t media_time, uint32_t *sample);

// Movie time and media time through a track's edit.  media_at gives false where the track
// shows nothing (the lead-in, past the edit, past the media).
bool media_at(const Movie &m, const Track &t, uint64_t movie_time, uint64_t *media_time);
// Movie time at which a media time is shown, false when it is not shown.
bool movie_at(const Movie &m, const Track &t, uint64_t media_time, uint64_t *movie_time);

}  // namespace zuvo_qt


#endif
