/* Opening and closing Vantor movies: the header, frame tables and trees, the read mode, the
 * debug texts. */
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_sound.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "vantor/vant_internal.h"

namespace vant {

namespace {

// Opens a movie from a named file, an open handle or a memory image. open_movie checks the header,
// turns the size and type tables into offsets and builds the trees. It then measures the frames to
// choose between holding all frame data and reading through a ring, loads and parses frame 0, and
// settles the line mode. Every failure goes through fail, which records the text for
// VantLastError, prints it when debugging and frees the partly built record. The debug setting is
// read once from the profile and kept in g_debug until debug_reset.
std::atomic<int> g_debug{-1}; /* -1 until the setting has been read */
// Per-thread, so VantLastError reports the last failure on the calling thread.
thread_local std::string t_last_error;

bool debugging() {
  int d = g_debug.load();
  if (d < 0) {
    // Only the low byte of the setting counts, and only 1 turns debugging on; 257 does too.
    d = (zuvo_profile_get_int("Vantor", "Debug", 0) & 0xFF) == 1;
    g_debug = d;
  }
  return d == 1;
}

void debug_number(const char *label, int64_t value) {
  if (!debugging()) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s%" PRId64 "\r\n", label, value);
  debug_text(text);
}

/* Where the movie comes from. */
struct Source {
  const char *name = nullptr;
  int fd = -1;
  const uint8_t *image = nullptr;
  uint64_t length = 0;
};

/* Reads count bytes at the movie's offset `at` (the file is read in order at open). */
bool read_exact(Vant *v, uint64_t at, void *dest, uint64_t count) {
  if (v->image) {
    // Checked without overflow: at is compared first, then count against what remains after it.
    if (at > v->file_bytes || count > v->file_bytes - at) return false;
    // Skipped for count 0, so the null data() of an empty vector never reaches memcpy.
    if (count) std::memcpy(dest, v->image + at, size_t(count)); /* dest may be null then */
    return true;
  }
  // File sources ignore at and read from the current position, so the header, tables and tree
  // block must be requested in file order.
  return file_read(v, dest, count) == count;
}

// Sizes of 0xFFFFFF00 bytes or more are refused rather than cut to the 32-bit size utilmalloc
// takes.
void *alloc(uint64_t bytes) { return bytes < 0xFFFFFF00ull ? utilmalloc(uint32_t(bytes)) : nullptr; }

void free_record(Vant *v) {
  for (ZuvoAudioDecoder *&d : v->track_decoders) {
    ZuvoSoundDecoderClose(d);
    d = nullptr;
  }
  // Only a file opened by name is closed; a caller's handle stays open.
  if (v->own_file && v->file >= 0) zuvo_file_close(v->file);
  VantDestFree(v->dest);
  utilfree(v->trees);
  utilfree(v->frame_sizes);
  utilfree(v->frame_types);
  utilfree(v->frame_offsets);
  // With an image, frame_buffer points into the caller's memory and is not freed.
  if (!v->image) utilfree(v->frame_buffer);
  utilfree(v->ring.base);
  std::memset(static_cast<void *>(v), 0, sizeof *v);
  utilfree(v);
}

Vant *fail(Vant *v, const char *text) {
  t_last_error = text;
  if (debugging()) debug_text((std::string(text) + "\r\n").c_str());
  if (v) free_record(v);
  return nullptr;
}

/* The largest entry, the sum and the busiest second over the stored table entries. */
void measure(Vant *v, uint32_t frames_per_second, uint64_t &sum) {
  const uint32_t n = v->stored_frames;
  sum = 0;
  for (uint32_t k = 0; k < n; k++) {
    v->largest_frame = std::max(v->largest_frame, v->frame_sizes[k]);
    sum += v->frame_sizes[k];
  }
  // n is at least 1 because a frame count of 0 fails the header check.
  const uint32_t last = n - 1, w = frames_per_second;
  v->busiest_second_start = 1;
  // With no more than w entries after index 0, the whole sum stands in for the busiest second.
  if (last < w) {
    v->busiest_second = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
    return;
  }
  /* windows of w entries starting at indices 1 .. last - w; a later one must be larger */
  uint64_t best = 0, window = 0;
  // The first window sums entries 1 to w.
  for (uint32_t k = 1; k <= w && k < n; k++) window += v->frame_sizes[k];
  // Each step slides the window one entry. With w 2 and sizes 0, 5, 9, 3, 8, start 1 sums 14, and
  // start 2 sums 12, which is not larger, so the start stays 2.
  for (uint32_t start = 1; start + w <= last; start++) {
    if (start > 1) window += uint64_t(v->frame_sizes[start + w - 1]) - v->frame_sizes[start - 1];
    if (window > best) {
      best = window;
      // Stored one past the window's start index.
      v->busiest_second_start = start + 1;
    }
  }
  v->busiest_second = uint32_t(std::min<uint64_t>(best, UINT32_MAX));
}

/* Whole-file mode or the ring size K, from the I/O size and the frames. */
uint64_t ring_size(Vant *v, int32_t io_size, uint64_t sum) {
  uint64_t k;
  // An io_size of -1 lets the frames choose the size. It takes the busiest second when there is a
  // frame period, else 0x3000. That is capped at a quarter of all frame bytes but never goes below
  // 0x3000.
  if (io_size == -1) {
    k = v->frame_period ? v->busiest_second : 0x3000;
    k = std::min<uint64_t>(k, sum / 4);
    k = std::max<uint64_t>(k, 0x3000);
  } else {
    k = io_size < 0 ? 0 : uint64_t(io_size);
  }
  // Rounded up to whole pieces and kept at 8192 or more: 0x3001 becomes 16384.
  k = (k + kPiece - 1) / kPiece * kPiece;
  return std::max<uint64_t>(k, 8192);
}

Vant *open_movie(const Source &src, uint32_t flags, int32_t io_size) {
  t_last_error.clear();
  if (src.name) {
    if (debugging()) debug_text(("VantOpen - file: " + std::string(src.name) + "\r\n").c_str());
  } else if (!src.image) {
    debug_number("VantOpen - file handle: ", src.fd);
  }
  int fd = -1;
  uint64_t start = 0, file_size = 0;
  if (src.image) {
    file_size = src.length;
  } else if (src.name) {
    fd = zuvo_file_open_read(src.name);
    if (fd < 0) return fail(nullptr, "Couldn't open the Vantor file");
  } else {
    fd = src.fd;
    const int64_t at = fd >= 0 ? zuvo_file_tell(fd) : -1;
    if (at < 0) return fail(nullptr, "Couldn't open the Vantor file");
    start = uint64_t(at);
  }
  if (fd >= 0) {
    const int64_t size = zuvo_file_size(fd);
    // For a handle the movie starts at the handle's current position, so only the bytes after it
    // count.
    file_size = size > int64_t(start) ? uint64_t(size) - start : 0;
    if (src.name) zuvo_file_advise_sequential(fd, size);
  }

  auto *v = static_cast<Vant *>(utilmalloc(sizeof(Vant)));
  if (!v) {
    if (src.name) zuvo_file_close(fd);
    return fail(nullptr, "Couldn't allocate Vant structure");
  }
  std::memset(static_cast<void *>(v), 0, sizeof *v);
  v->file = fd;
  v->own_file = src.name != nullptr;
  v->image = src.image;
  v->start_offset = start;
  v->file_bytes = file_size;
  v->first_playing_track = -1;

  uint8_t header[VANT_HEADER_SIZE];
  if (!read_exact(v, 0, header, sizeof header)) return fail(v, "Wasn't a Vantor file");
  VantReadHeader(&v->header, header);
  const VantError checked = VantCheckHeader(&v->header, file_size);
  if (checked != VANT_OK) return fail(v, VantErrorText(checked));

  if (flags & VANT_OPEN_RATE_OVERRIDE) v->header.frame_rate = 0; /* the library's override: none is set */
  v->frame_period = VantFramePeriod(v->header.frame_rate);
  // This is the busiest-second window in frames: a period of 6600 gives 15. With no period,
  // ring_size takes 0x3000 instead of the busiest second.
  const uint32_t per_second = v->frame_period ? std::max<uint32_t>(1, 100000 / v->frame_period) : 100000;

  const uint32_t n = uint32_t(VantStoredFrames(&v->header));
  v->stored_frames = n;
  v->stored_height = v->header.height;
  v->frame_sizes = static_cast<uint32_t *>(alloc(4ull * n));
  v->frame_types = static_cast<uint8_t *>(alloc(n + 4ull));
  // One more offset than frames; the last one holds the total bytes of frame data.
  v->frame_offsets = static_cast<uint64_t *>(alloc(8ull * (n + 1)));
  if (!v->frame_sizes || !v->frame_types || !v->frame_offsets) return fail(v, "Couldn't allocate track table");
  std::vector<uint8_t> tables(5ull * n);
  if (!read_exact(v, VANT_HEADER_SIZE, tables.data(), tables.size())) return fail(v, "Wasn't a Vantor file");
  // Frame data follows the header, the 5-byte-per-frame tables and the tree block.
  const uint64_t data_offset = VANT_HEADER_SIZE + 5ull * n + v->header.tree_block_size;
  v->frame_data_offset = start + data_offset;
  uint64_t at = 0;
  for (uint32_t k = 0; k < n; k++) {
    v->frame_sizes[k] = VantLoad32(&tables[4ull * k]);
    v->frame_types[k] = tables[4ull * n + k];
    v->frame_offsets[k] = at;
    // Each offset advances by the size with its low 2 bits cleared: sizes 10 and 7 give offsets 0,
    // 8 and 12.
    at += v->frame_sizes[k] & ~3u;
  }
  v->frame_offsets[n] = at;

  /* the trees */
  v->trees = static_cast<VantTrees *>(alloc(VantTreesBytes(v->header.tree_sizes)));
  if (!v->trees) return fail(v, "Couldn't allocate tree memory");
  {
    std::vector<uint8_t> block(v->header.tree_block_size);
    if (!read_exact(v, VANT_HEADER_SIZE + 5ull * n, block.data(), block.size())) return fail(v, "Wasn't a Vantor file");
    const VantError built = VantBuildTrees(block.data(), block.size(), v->trees, v->header.tree_sizes);
    if (built != VANT_OK) return fail(v, VantErrorText(built));
  }

  /* the read mode */
  uint64_t sum = 0;
  measure(v, per_second, sum);
  /* Frame data past the end of the file is never read nor held: a frame that passes it is
   * missing (a truncated or damaged file), the frames before it still decode. */
  const uint64_t frame_bytes = v->frame_offsets[n];
  // This cannot wrap: the header check kept the tables and tree block inside the file.
  const uint64_t present = std::min(frame_bytes, file_size - data_offset);
  if (src.image) flags |= VANT_OPEN_WHOLE_FILE;
  if (!(flags & VANT_OPEN_WHOLE_FILE)) {
    const uint64_t k = ring_size(v, io_size, sum);
    // When the ring would be at least four fifths of all frame bytes, whole-file mode is used
    // instead.
    if (k >= 4 * sum / 5) {
      flags |= VANT_OPEN_WHOLE_FILE;
    } else {
      v->ring.base = static_cast<uint8_t *>(alloc(k + kPiece));
      v->ring.size = uint32_t(k);
      v->ring.end = v->ring.size;
      // The frame buffer only needs to hold the largest frame, and no more than is present.
      v->frame_buffer_size = std::min<uint64_t>(v->largest_frame, present);
      v->frame_buffer = static_cast<uint8_t *>(alloc(v->frame_buffer_size + kSlack));
      if (!v->ring.base || !v->frame_buffer) return fail(v, "Couldn't allocate I/O buffer");
      // The kSlack bytes kept readable after a frame start zeroed too.
      std::memset(v->frame_buffer, 0, v->frame_buffer_size + kSlack);
    }
  }
  v->flags = flags;
  if (src.image) {
    // A memory image is used in place: the frame buffer points into it.
    v->frame_buffer = const_cast<uint8_t *>(src.image) + data_offset;
    v->frame_buffer_size = present;
    v->valid_bytes = present;
    // A short image sets read_failed, so frames past its end count as missing.
    if (present < frame_bytes) v->read_failed = 1;
  } else if (whole_file(v)) {
    v->frame_buffer_size = present;
    v->frame_buffer = static_cast<uint8_t *>(alloc(present + kSlack));
    if (!v->frame_buffer) return fail(v, "Couldn't allocate I/O buffer");
    v->valid_bytes = file_read(v, v->frame_buffer, present);
    // Bytes the read did not deliver, and the slack after them, are zeroed.
    std::memset(v->frame_buffer + v->valid_bytes, 0, size_t(present - v->valid_bytes + kSlack));
    if (v->valid_bytes < frame_bytes) v->read_failed = 1;
    // All frame data is now held, so the file is no longer needed.
    if (v->own_file) zuvo_file_close(v->file);
    v->file = -1;
  } else {
    v->ring.file_offset = v->frame_data_offset;
    // When frame data does not start on a piece boundary, one short read brings the file position
    // to the next boundary.
    if (v->frame_data_offset % kPiece) {
      const uint32_t got = uint32_t(file_read(v, v->ring.base, kPiece - v->frame_data_offset % kPiece));
      v->ring.write = v->ring.held = got;
    }
  }

  // -1 makes frame 0's palette count as new.
  v->palette_frame = -1;
  v->current_frame = 0;
  load_frame(v);
  parse_frame(v);

  /* stored flags: no track opens for playback (no sound output is installed) */
  v->flags = (flags & 0xFFC01FFFu) | (v->flags & VANT_OPEN_WHOLE_FILE);
  // Reads ahead until ring_read_ahead reports 0 bytes.
  if (v->flags & VANT_OPEN_READ_AHEAD)
    while (ring_read_ahead(v)) {
    }

  /* the line mode */
  uint32_t line = v->header.flags & VANT_LINE_MODE_MASK;
  // The open flags override the header's line mode.
  switch (flags & VANT_OPEN_LINE_MASK) {
    case VANT_OPEN_INTERLACED: line = VANT_LINE_INTERLACED; break;
    case VANT_OPEN_DOUBLED: line = VANT_LINE_DOUBLED; break;
    case VANT_OPEN_PLAIN_ROWS: line = 0; break;
    default: break;
  }
  // Both bits set counts as plain rows, as in VantSetDestination.
  if (line == VANT_LINE_MODE_MASK) line = 0;
  v->header.flags = (v->header.flags & ~VANT_LINE_MODE_MASK) | line;
  if (line == VANT_LINE_INTERLACED) v->flags |= VANT_OPEN_INTERLACED;
  if (line == VANT_LINE_DOUBLED) v->flags |= VANT_OPEN_DOUBLED;
  // The header height becomes the output row count, while stored_height keeps the stored rows.
  if (line) v->header.height *= 2;

  debug_number("VantOpen returned: ", int64_t(reinterpret_cast<intptr_t>(v)));
  return v;
}

}  // namespace

void debug_text(const char *text) {
  if (debugging()) std::fputs(text, stderr);
}

void debug_reset() { g_debug = -1; }

}  // namespace vant

using namespace vant;

Vant *VantOpen(const char *name, uint32_t flags, int32_t io_size) {
  if (!name) return fail(nullptr, "Couldn't open the Vantor file");
  Source s;
  s.name = name;
  // The memory and handle bits are cleared, so a name always opens as a file.
  return open_movie(s, flags & ~(VANT_OPEN_MEMORY | VANT_OPEN_HANDLE), io_size);
}

Vant *VantOpenHandle(int fd, uint32_t flags, int32_t io_size) {
  Source s;
  s.fd = fd;
  return open_movie(s, (flags & ~VANT_OPEN_MEMORY) | VANT_OPEN_HANDLE, io_size);
}

Vant *VantOpenMemory(const void *image, uint64_t length, uint32_t flags, int32_t io_size) {
  if (!image) return fail(nullptr, "Wasn't a Vantor file");
  Source s;
  s.image = static_cast<const uint8_t *>(image);
  s.length = length;
  // An image always holds the whole movie.
  return open_movie(s, (flags & ~VANT_OPEN_HANDLE) | VANT_OPEN_MEMORY | VANT_OPEN_WHOLE_FILE, io_size);
}

const char *VantLastError(void) { return t_last_error.c_str(); }

int VantDebugging(void) { return debugging() ? 1 : 0; }

int VantClose(Vant *v) {
  if (!v) return 0;
  debug_number("VantClose: ", int64_t(reinterpret_cast<intptr_t>(v)));
  free_record(v);
  return 0;
}
