// The three sources of a stream's index: the OpenDML super and standard indexes, the idx1
// chunk, and a scan of the movi lists.  Every entry is checked against the file.
#include <algorithm>
#include <cstring>

#include "platform/avi/avi_layout.h"

namespace zuvo_avi {

namespace {

constexpr uint32_t kList = ZUVO_FOURCC('L', 'I', 'S', 'T');
constexpr uint32_t kRec = ZUVO_FOURCC('r', 'e', 'c', ' ');
constexpr uint32_t kMaxIndexChunk = 256u << 20;

void clear_streams(AVIFILE *file) {
  for (auto &s : file->streams) {
    s->chunks.clear();
    s->palette_changes.clear();
  }
}

// True when the chunk header in front of data at offset names stream `stream` and gives size.
bool header_matches(BlockReader &reader, uint64_t offset, int32_t stream, uint32_t size) {
  uint8_t h[8];
  if (offset < 8 || !reader.read(offset - 8, h, 8)) return false;
  return stream_of_id(get32(h)) == stream && get32(h + 4) == size;
}

bool fits(const AVIFILE *file, uint64_t offset, uint32_t size) {
  return offset <= file->size && size <= file->size - offset;
}

// A standard index (index of chunks) in body; appends its entries to s.
bool parse_standard_index(AVIFILE *file, BlockReader &reader, AVISTREAM *s, const uint8_t *body,
                          uint32_t size) {
  if (size < 24 || body[3] != 1) return false;
  uint32_t longs = get16(body);
  if (longs < 2) return false;
  uint64_t count = std::min<uint64_t>(get32(body + 4), (size - 24) / (4 * uint64_t(longs)));
  uint64_t base = get64(body + 12);
  const uint8_t *e = body + 24;
  size_t first = s->chunks.size();
  for (uint64_t i = 0; i < count; i++, e += 4 * longs) {
    uint32_t word = get32(e + 4);
    uint64_t offset = base + get32(e);
    uint32_t bytes = word & 0x7FFFFFFFu;
    if (offset < base || !fits(file, offset, bytes) || offset < 8) return false;
    s->chunks.push_back(Chunk{offset, bytes, (word & 0x80000000u) ? 0u : 1u});
  }
  // The first and the last entry must point at chunks of this stream.
  int32_t n = int32_t(s->number);
  if (s->chunks.size() > first) {
    const Chunk &a = s->chunks[first], &b = s->chunks.back();
    if (!header_matches(reader, a.offset, n, a.size) || !header_matches(reader, b.offset, n, b.size))
      return false;
  }
  return true;
}

bool parse_super_index(AVIFILE *file, BlockReader &reader, AVISTREAM *s, const std::vector<uint8_t> &indx) {
  const uint8_t *p = indx.data();
  uint32_t size = uint32_t(indx.size());
  if (size < 24) return false;
  if (p[3] == 1) return parse_standard_index(file, reader, s, p, size);
  if (p[3] != 0 || get16(p) != 4) return false;
  uint64_t count = std::min<uint64_t>(get32(p + 4), (size - 24) / 16);
  std::vector<uint8_t> body;
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t *e = p + 24 + 16 * i;
    uint64_t offset = get64(e);
    uint8_t h[8];
    if (!fits(file, offset, 8) || !reader.read(offset, h, 8)) return false;
    uint32_t bytes = get32(h + 4);
    if (h[0] != 'i' || h[1] != 'x' || bytes > kMaxIndexChunk || !fits(file, offset + 8, bytes))
      return false;
    body.resize(bytes);
    if (!reader.read(offset + 8, body.data(), bytes)) return false;
    if (!parse_standard_index(file, reader, s, body.data(), bytes)) return false;
  }
  return true;
}

}  // namespace

bool index_from_odml(AVIFILE *file, BlockReader &reader, const Layout &layout) {
  bool any = false;
  for (size_t i = 0; i < file->streams.size(); i++) {
    if (layout.indx[i].empty()) return false;
    any = true;
  }
  if (!any) return false;
  for (size_t i = 0; i < file->streams.size(); i++) {
    if (!parse_super_index(file, reader, file->streams[i].get(), layout.indx[i])) {
      clear_streams(file);
      return false;
    }
  }
  return true;
}

bool index_from_idx1(AVIFILE *file, BlockReader &reader, const Layout &layout) {
  if (!layout.has_idx1 || layout.movi.empty() || layout.idx1_size < 16) return false;
  uint32_t count = layout.idx1_size / 16;
  std::vector<uint8_t> raw(size_t(count) * 16);
  if (!reader.read(layout.idx1_offset, raw.data(), raw.size())) return false;
  int32_t streams = int32_t(file->streams.size());
  auto entry_stream = [&](uint32_t i) {
    int32_t n = stream_of_id(get32(&raw[16 * i]));
    return n < streams ? n : -1;
  };
  // Offsets count from the movi list's type or from the start of the file: the first entry
  // that names a stream tells which.
  uint32_t first = 0;
  while (first < count && entry_stream(first) < 0) first++;
  if (first == count) return false;
  const uint8_t *e = &raw[16 * first];
  uint64_t base;
  int32_t n0 = entry_stream(first);
  if (header_matches(reader, layout.movi[0].start + get32(e + 8) + 8, n0, get32(e + 12)))
    base = layout.movi[0].start;
  else if (header_matches(reader, uint64_t(get32(e + 8)) + 8, n0, get32(e + 12)))
    base = 0;
  else
    return false;
  uint32_t last = first;
  for (uint32_t i = first; i < count; i++) {
    int32_t n = entry_stream(i);
    if (n < 0) continue;
    e = &raw[16 * i];
    uint64_t offset = base + get32(e + 8) + 8;
    uint32_t size = get32(e + 12);
    if (!fits(file, offset, size)) {
      clear_streams(file);
      return false;
    }
    AVISTREAM *s = file->streams[size_t(n)].get();
    if (is_palette_change(get32(e)))
      s->palette_changes.push_back(PaletteChange{uint32_t(s->chunks.size()), offset, size});
    else
      s->chunks.push_back(Chunk{offset, size, (get32(e + 4) & AVIIF_KEYFRAME) ? 1u : 0u});
    last = i;
  }
  // The middle and the last entry must point at the chunks they name, too.
  for (uint32_t i : {first + (last - first) / 2, last}) {
    while (entry_stream(i) < 0) i++;
    e = &raw[16 * i];
    if (!header_matches(reader, base + get32(e + 8) + 8, entry_stream(i), get32(e + 12))) {
      clear_streams(file);
      return false;
    }
  }
  return true;
}

void index_from_scan(AVIFILE *file, BlockReader &reader, const Layout &layout, bool only_empty,
                     bool palettes_only) {
  std::vector<bool> fill(file->streams.size());
  for (size_t i = 0; i < fill.size(); i++) {
    const AVISTREAM *s = file->streams[i].get();
    bool palettized = s->info.fccType == streamtypeVIDEO && s->format.size() >= 16 &&
                      get16(s->format.data() + 14) <= 8;
    fill[i] = palettes_only ? palettized : !only_empty || s->chunks.empty();
  }
  if (std::find(fill.begin(), fill.end(), true) == fill.end()) return;
  std::vector<uint32_t> frames(fill.size());  // data chunks seen, for palette-change positions
  for (size_t i = 0; i < fill.size(); i++) frames[i] = uint32_t(file->streams[i]->chunks.size());
  if (palettes_only) std::fill(frames.begin(), frames.end(), 0);
  for (const MoviList &m : layout.movi) {
    uint64_t pos = m.start + 4;
    while (m.end - pos >= 8 && pos < m.end) {
      uint8_t h[12];
      if (!reader.read(pos, h, 12)) break;
      uint32_t id = get32(h), size = get32(h + 4);
      if (id == kList) {
        // 'rec ' lists group chunks: step into them; other lists are passed over.
        if (size >= 4 && get32(h + 8) == kRec) {
          pos += 12;
          continue;
        }
      } else if (size > m.end - pos - 8) {
        break;  // cut short by the end of the list
      } else {
        int32_t n = stream_of_id(id);
        if (n >= 0 && size_t(n) < fill.size()) {
          AVISTREAM *s = file->streams[size_t(n)].get();
          if (is_palette_change(id)) {
            if (fill[size_t(n)]) s->palette_changes.push_back(PaletteChange{frames[size_t(n)], pos + 8, size});
          } else {
            if (fill[size_t(n)] && !palettes_only) s->chunks.push_back(Chunk{pos + 8, size, 0});
            frames[size_t(n)]++;
          }
        }
      }
      pos += 8 + uint64_t(size) + (size & 1);
    }
  }
}

}  // namespace zuvo_avi
