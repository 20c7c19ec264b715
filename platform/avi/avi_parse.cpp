// The RIFF walk of a file opened for reading: the headers of the 'AVI ' list, the movi lists of
// it and of every following 'AVIX' list, the idx1 chunk, then the index of every stream.
#include <algorithm>
#include <cstring>

#include "platform/avi/avi_layout.h"
#include "platform/avi/avi_riff.h"
#include "platform/files/files.h"

namespace zuvo_avi {

namespace {

constexpr uint32_t kRiff = ZUVO_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = ZUVO_FOURCC('L', 'I', 'S', 'T');
constexpr uint32_t kAvi = ZUVO_FOURCC('A', 'V', 'I', ' ');
constexpr uint32_t kAvix = ZUVO_FOURCC('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = ZUVO_FOURCC('h', 'd', 'r', 'l');
constexpr uint32_t kMovi = ZUVO_FOURCC('m', 'o', 'v', 'i');
constexpr uint32_t kIdx1 = ZUVO_FOURCC('i', 'd', 'x', '1');
constexpr uint32_t kStrl = ZUVO_FOURCC('s', 't', 'r', 'l');
constexpr uint32_t kAvih = ZUVO_FOURCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrh = ZUVO_FOURCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = ZUVO_FOURCC('s', 't', 'r', 'f');
constexpr uint32_t kStrn = ZUVO_FOURCC('s', 't', 'r', 'n');
constexpr uint32_t kIndx = ZUVO_FOURCC('i', 'n', 'd', 'x');

// Header lists larger than 16 MB are read only up to this size, and the chunks cut off are lost.
constexpr uint32_t kMaxHeaderList = 16u << 20;  // more header than this is not read
// parse_strl ignores every strl list past the hundredth stream.
constexpr size_t kMaxStreams = 100;

// A chunk inside a block of memory: id, data and size, bounded by the block.
struct MemChunk {
  uint32_t id;
  const uint8_t *data;
  uint32_t size;
};

// Walks the chunks of [p, end); stops at a chunk that does not fit.
template <class F>
void walk_memory(const uint8_t *p, const uint8_t *end, F &&visit) {
  // Chunk sizes are padded to an even length; the loop ends when fewer than 8 bytes are left for a
  // chunk header.
  while (end - p >= 8) {
    uint32_t id = get32(p), size = get32(p + 4);
    // A chunk claiming more bytes than the block holds is cut: 20 bytes left with a size of 100
    // gives size 12, and that chunk is visited last.
    if (size > uint64_t(end - p) - 8) size = uint32_t(end - p - 8);  // cut to the block
    visit(MemChunk{id, p + 8, size});
    uint64_t step = 8 + uint64_t(size) + (size & 1);
    // A step that reaches or passes the block's end stops here rather than moving p past end.
    if (step >= uint64_t(end - p)) break;
    p += step;
  }
}

void parse_stream_header(AVISTREAM *s, const uint8_t *p, uint32_t size) {
  // A header shorter than 56 bytes leaves the fields it lacks 0.
  uint8_t h[56] = {};
  memcpy(h, p, std::min<uint32_t>(size, 56));
  AVISTREAMINFOA &i = s->info;
  i.fccType = get32(h);
  i.fccHandler = get32(h + 4);
  i.dwFlags = get32(h + 8);
  i.wPriority = get16(h + 12);
  i.wLanguage = get16(h + 14);
  i.dwInitialFrames = get32(h + 16);
  i.dwScale = get32(h + 20);
  i.dwRate = get32(h + 24);
  i.dwStart = get32(h + 28);
  i.dwLength = get32(h + 32);
  i.dwSuggestedBufferSize = get32(h + 36);
  i.dwQuality = get32(h + 40);
  i.dwSampleSize = get32(h + 44);
  i.rcFrame.left = int16_t(get16(h + 48));
  i.rcFrame.top = int16_t(get16(h + 50));
  i.rcFrame.right = int16_t(get16(h + 52));
  i.rcFrame.bottom = int16_t(get16(h + 54));
}

// A strl without a strh chunk adds no stream; the indx entry is pushed only together with its
// stream, so layout.indx[i] belongs to file->streams[i].
void parse_strl(AVIFILE *file, Layout &layout, const uint8_t *p, const uint8_t *end) {
  if (file->streams.size() >= kMaxStreams) return;
  auto s = std::make_unique<AVISTREAM>();
  s->number = uint32_t(file->streams.size());
  s->file = file;
  std::vector<uint8_t> indx;
  bool have_header = false;
  walk_memory(p, end, [&](const MemChunk &c) {
    if (c.id == kStrh) {
      parse_stream_header(s.get(), c.data, c.size);
      have_header = true;
    } else if (c.id == kStrf) {
      s->format.assign(c.data, c.data + c.size);
    } else if (c.id == kStrn) {
      // A name that does not fit is cut, and szName always stays terminated.
      size_t n = std::min<size_t>(c.size, sizeof s->info.szName - 1);
      memcpy(s->info.szName, c.data, n);
      s->info.szName[n] = 0;
    } else if (c.id == kIndx) {
      indx.assign(c.data, c.data + c.size);
    }
  });
  if (!have_header) return;
  file->streams.push_back(std::move(s));
  layout.indx.push_back(std::move(indx));
}

void parse_hdrl(AVIFILE *file, Layout &layout, const uint8_t *p, const uint8_t *end) {
  walk_memory(p, end, [&](const MemChunk &c) {
    if (c.id == kAvih) {
      uint8_t h[56] = {};
      memcpy(h, c.data, std::min<uint32_t>(c.size, 56));
      file->micro_sec_per_frame = get32(h);
      file->max_bytes_per_sec = get32(h + 4);
      file->flags = get32(h + 12);
      file->suggested_buffer = get32(h + 28);
      file->width = get32(h + 32);
      file->height = get32(h + 36);
    } else if (c.id == kList && c.size >= 4 && get32(c.data) == kStrl) {
      parse_strl(file, layout, c.data + 4, c.data + c.size);
    }
  });
}

// Walks one RIFF list's chunks from pos to end: the header list, movi lists and idx1.
void walk_riff(AVIFILE *file, BlockReader &reader, Layout &layout, uint64_t pos, uint64_t end, bool first) {
  // Reads 12 bytes so that a LIST's type is known; pos then steps over each chunk's padded size.
  while (end - pos >= 8) {
    uint8_t h[12];
    if (!reader.read(pos, h, std::min<uint64_t>(12, end - pos))) return;
    uint32_t id = get32(h), size = get32(h + 4);
    uint64_t data = pos + 8, data_end = data + size;
    // The end - pos >= 12 test makes sure the list type lies inside this RIFF.
    if (id == kList && size >= 4 && end - pos >= 12) {
      uint32_t type = get32(h + 8);
      if (type == kMovi) {
        // A movi list cut short by the end of the file keeps what is there.
        layout.movi.push_back(MoviList{data, std::min(data_end, end)});
      } else if (type == kHdrl && first && file->streams.empty() && data_end <= end) {
        // The size counts the 4-byte list type, which is skipped.
        uint32_t n = std::min(size - 4, kMaxHeaderList);
        std::vector<uint8_t> body(n);
        if (!reader.read(data + 4, body.data(), n)) return;
        parse_hdrl(file, layout, body.data(), body.data() + n);
      }
    } else if (id == kIdx1 && first && data_end <= end) {
      // Only the first RIFF list's idx1, and only when it lies wholly inside that list, is
      // recorded.
      layout.has_idx1 = true;
      layout.idx1_offset = data;
      layout.idx1_size = size;
    }
    // A chunk that reaches the list's end is its last one; this also keeps pos from running past
    // end.
    if (data_end >= end) return;
    pos = data_end + (size & 1);
  }
}

// Runs after indexing, since lengths and sample tables are built from the chunks found.
void finish_stream(AVISTREAM *s) {
  bool audio = s->info.fccType == streamtypeAUDIO;
  s->sample_size = 0;
  if (audio) {
    s->sample_size = s->info.dwSampleSize;
    // Audio without a sample size in its header takes the 16-bit value at byte 12 of its format.
    if (s->sample_size == 0 && s->format.size() >= 14) s->sample_size = get16(s->format.data() + 12);
  }
  s->bad_rate = s->info.dwRate == 0 || s->info.dwScale == 0;
  uint64_t length = s->chunks.size();
  if (s->sample_size) {
    s->first_sample.resize(s->chunks.size() + 1);
    uint64_t total = 0;
    for (size_t i = 0; i < s->chunks.size(); i++) {
      s->first_sample[i] = total;
      // A chunk's samples are its size divided by the sample size, with any remainder dropped:
      // chunks of 4000 and 4002 bytes at 4 bytes per sample give first_sample {0, 1000, 2000}.
      total += s->chunks[i].size / s->sample_size;
    }
    s->first_sample[s->chunks.size()] = total;
    length = total;
  } else if (!s->chunks.empty()) {
    // Without any key flag in the index the first frame is the key frame.
    bool any_key = false;
    for (const Chunk &c : s->chunks) any_key |= c.key != 0;
    if (!any_key) s->chunks[0].key = 1;
  }
  // Keeps dwStart + dwLength within 0x7FFFFFFF: with dwStart 10 the length is at most 0x7FFFFFF5.
  uint64_t limit = 0x7FFFFFFFu - uint64_t(std::min<uint32_t>(s->info.dwStart, 0x7FFFFFFFu));
  s->info.dwLength = uint32_t(std::min(length, limit));
  s->info.dwFormatChangeCount = uint32_t(s->palette_changes.size());
  if (s->info.rcFrame.right <= s->info.rcFrame.left || s->info.rcFrame.bottom <= s->info.rcFrame.top) {
    // Many writers leave the frame rectangle empty: take the size from the bitmap header.
    if (s->info.fccType == streamtypeVIDEO && s->format.size() >= 12) {
      int32_t w = int32_t(get32(s->format.data() + 4)), h = int32_t(get32(s->format.data() + 8));
      // A negative bitmap height is taken by its size; INT32_MIN, which cannot be negated, gives
      // 0.
      s->info.rcFrame = ZuvoWinRect{0, 0, std::max(w, 0), h < 0 ? (h == INT32_MIN ? 0 : -h) : h};
    }
  }
}

}  // namespace

bool read_at(int fd, uint64_t offset, void *buf, size_t size) {
  return zuvo_file_read_at(fd, offset, buf, size) == int64_t(size);
}

bool starts_avi(const uint8_t *first, uint64_t held) {
  return held >= 12 && get32(first) == kRiff && get32(first + 8) == kAvi;
}

// Order: the first RIFF list (which must yield at least one stream), any AVIX lists behind it, the
// stream indexes, then finish_stream for every stream.
int32_t parse_file(AVIFILE *file) {
  BlockReader reader(file->fd);
  uint8_t h[12];
  if (file->size < 12 || !reader.read(0, h, 12)) return AVIERR_FILEREAD;
  if (!starts_avi(h, sizeof h)) return AVIERR_BADFORMAT;
  Layout layout;
  // A RIFF size larger than the file is cut to the file's end.
  uint64_t end = std::min<uint64_t>(8 + uint64_t(get32(h + 4)), file->size);
  walk_riff(file, reader, layout, 12, end, true);
  if (file->streams.empty()) return AVIERR_BADFORMAT;
  // Further RIFF lists (OpenDML) follow the first one.
  uint64_t pos = end + (end & 1);
  // The pos < file->size test keeps the unsigned subtraction from wrapping when padding moves pos
  // past the end.
  while (file->size - pos >= 12 && pos < file->size) {
    if (!reader.read(pos, h, 12) || get32(h) != kRiff || get32(h + 8) != kAvix) break;
    uint64_t riff_end = std::min<uint64_t>(pos + 8 + uint64_t(get32(h + 4)), file->size);
    walk_riff(file, reader, layout, pos + 12, riff_end, false);
    pos = riff_end + (riff_end & 1);
  }
  // An OpenDML index wins, with a scan only for palette changes; several movi lists or an idx1
  // that fails mean a full scan; otherwise the scan fills only streams idx1 left empty.
  bool odml = index_from_odml(file, reader, layout);
  if (odml) {
    index_from_scan(file, reader, layout, false, true);
  } else if (layout.movi.size() > 1 || !index_from_idx1(file, reader, layout)) {
    index_from_scan(file, reader, layout, false, false);
  } else {
    index_from_scan(file, reader, layout, true, false);
  }
  for (auto &s : file->streams) finish_stream(s.get());
  return AVIERR_OK;
}

size_t chunk_of_sample(const AVISTREAM *s, uint64_t sample) {
  // The last chunk whose first sample is at most sample.
  auto it = std::upper_bound(s->first_sample.begin(), s->first_sample.end() - 1, sample);
  return size_t(it - s->first_sample.begin()) - 1;
}

}  // namespace zuvo_avi
