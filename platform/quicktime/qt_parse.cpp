// The movie atom: the movie header and each track's headers, edit, handler, first sample
// description and sample table atoms.  Every count is bounded by the atom that holds it.
#include <cstdlib>
#include <cstring>

#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_sound.h"

namespace zuvo_qt {

namespace {

// A table atom: version and flags, then a 32-bit entry count and entries of entry bytes.
bool table_entries(Span body, size_t entry, size_t skip, uint32_t *count, const uint8_t **first) {
  // Layout: version and flags (4 bytes), skip more bytes, a 32-bit count, then the entries.
  if (body.size < 8 + skip) return false;
  *count = be32(body.data + 4 + skip);
  *first = body.data + 8 + skip;
  // Dividing the room left by the entry size avoids overflowing count * entry: 20 bytes with
  // 8-byte entries allow 1.
  return *count <= (body.size - 8 - skip) / entry;
}

bool parse_edit(Span edts, Edit *edit, bool *none) {
  Span elst;
  *none = false;
  // An edts without elst is accepted, and the edit keeps its defaults.
  if (!find_atom(edts, fourcc("elst"), &elst)) return true;
  if (elst.size < 8) return false;
  bool v1 = elst.data[0] == 1;
  // Version 1 entries hold a 64-bit duration and media time plus a 4-byte rate (20 bytes); version
  // 0 entries hold 32-bit fields (12 bytes).
  size_t entry = v1 ? 20 : 12;
  uint32_t count;
  const uint8_t *p;
  if (!table_entries(elst, entry, 0, &count, &p)) return false;
  if (count == 0) return true;
  // Empty edits in front make a lead-in; the first edit that shows media is the one used.
  for (uint32_t i = 0; i < count; i++, p += entry) {
    uint64_t duration = v1 ? be64(p) : be32(p);
    int64_t media_time = v1 ? int64_t(be64(p + 8)) : int32_t(be32(p + 4));
    // A media time of -1 marks an empty edit. Example: (500, -1), (250, -1), (3000, 1200) give
    // lead_in 750, media_time 1200 and duration 3000.
    if (media_time == -1) {
      if (duration > UINT64_MAX - edit->lead_in) return false;
      edit->lead_in += duration;
      continue;
    }
    // Other negative media times are refused; edits after the first shown one are ignored.
    if (media_time < 0) return false;
    edit->media_time = uint64_t(media_time);
    edit->duration = duration;
    return true;
  }
  *none = true;
  return true;
}

bool parse_tables(Span stbl, Track *t, std::string *why) {
  Span stsd, stts, stsc, stsz, stco, stss;
  // These four are required; chunk offsets and key frames are looked up below.
  if (!find_atom(stbl, fourcc("stsd"), &stsd) || !find_atom(stbl, fourcc("stts"), &stts) ||
      !find_atom(stbl, fourcc("stsc"), &stsc) || !find_atom(stbl, fourcc("stsz"), &stsz)) {
    *why = "sample table incomplete";
    return false;
  }
  uint32_t count;
  const uint8_t *p;
  // The first sample description, whole.
  if (stsd.size < 16 || be32(stsd.data + 4) == 0) {
    *why = "no sample description";
    return false;
  }
  // The first description begins at byte 8 with its own size, and its format follows at byte 12.
  // It must hold at least its 16-byte header and fit in what follows the count.
  uint32_t desc_size = be32(stsd.data + 8);
  if (desc_size < 16 || desc_size > stsd.size - 8) {
    *why = "sample description damaged";
    return false;
  }
  t->description.assign(stsd.data + 8, stsd.data + 8 + desc_size);
  t->format = be32(stsd.data + 12);

  SampleTable &tab = t->table;
  if (!table_entries(stts, 8, 0, &count, &p)) {
    *why = "time table damaged";
    return false;
  }
  // first_sample and start_time start at 0 and are filled by build_table.
  tab.times.resize(count);
  for (uint32_t i = 0; i < count; i++) tab.times[i] = TimeRun{be32(p + 8 * i), be32(p + 8 * i + 4), 0, 0};

  if (!table_entries(stsc, 12, 0, &count, &p)) {
    *why = "chunk table damaged";
    return false;
  }
  // Each stsc entry holds the first chunk and the samples per chunk; its third word is not read.
  std::vector<uint32_t> first_chunk(count), per_chunk(count);
  for (uint32_t i = 0; i < count; i++) {
    first_chunk[i] = be32(p + 12 * i);
    per_chunk[i] = be32(p + 12 * i + 4);
  }

  if (stsz.size < 12) {
    *why = "size table damaged";
    return false;
  }
  // stsz holds version and flags, a constant size and a count; a size table follows only when the
  // constant is 0, hence the skip of 4.
  tab.constant_size = be32(stsz.data + 4);
  uint32_t sizes = be32(stsz.data + 8);
  if (tab.constant_size == 0) {
    if (!table_entries(stsz, 4, 4, &count, &p)) {
      *why = "size table damaged";
      return false;
    }
    tab.sizes.resize(count);
    for (uint32_t i = 0; i < count; i++) tab.sizes[i] = be32(p + 4 * i);
  }

  std::vector<uint64_t> offsets;
  // When both are present, co64 is used instead of stco.
  if (find_atom(stbl, fourcc("co64"), &stco)) {
    if (!table_entries(stco, 8, 0, &count, &p)) {
      *why = "chunk offsets damaged";
      return false;
    }
    offsets.resize(count);
    for (uint32_t i = 0; i < count; i++) offsets[i] = be64(p + 8 * i);
  } else if (find_atom(stbl, fourcc("stco"), &stco)) {
    if (!table_entries(stco, 4, 0, &count, &p)) {
      *why = "chunk offsets damaged";
      return false;
    }
    offsets.resize(count);
    for (uint32_t i = 0; i < count; i++) offsets[i] = be32(p + 4 * i);
  } else {
    *why = "no chunk offsets";
    return false;
  }

  if (find_atom(stbl, fourcc("stss"), &stss)) {
    if (!table_entries(stss, 4, 0, &count, &p)) {
      *why = "key frame table damaged";
      return false;
    }
    tab.sync.resize(count);
    for (uint32_t i = 0; i < count; i++) tab.sync[i] = be32(p + 4 * i);
  }

  // Uncompressed sound counts one sample per sample frame whatever stsz says.
  if (t->handler == fourcc("soun") && tab.constant_size <= 1) {
    // The frame size comes from the sample description; when it yields 0, each sample counts as
    // one byte.
    tab.constant_size = sound_frame_bytes(t->description);
    tab.sizes.clear();
    if (tab.constant_size == 0) tab.constant_size = 1;
  }
  // With a constant size, stsz's count sets the samples; otherwise the sizes actually read do.
  uint32_t size_count = tab.constant_size ? sizes : uint32_t(tab.sizes.size());
  build_table(&tab, first_chunk, per_chunk, offsets, size_count, t->file_size);
  return true;
}

bool parse_track(Span trak, uint64_t file_size, Track *t, std::string *why) {
  Span tkhd, mdia, mdhd, hdlr, minf, stbl, edts;
  t->file_size = file_size;
  if (!find_atom(trak, fourcc("tkhd"), &tkhd) || !find_atom(trak, fourcc("mdia"), &mdia)) {
    *why = "track without header or media";
    return false;
  }
  bool v1 = tkhd.size > 0 && tkhd.data[0] == 1;
  // Version 1 widens the creation and modification times, moving the id to byte 20 and the display
  // size to byte 88; the minimum sizes cover through the height.
  if (tkhd.size < (v1 ? 96u : 84u)) {
    *why = "track header damaged";
    return false;
  }
  t->flags = be32(tkhd.data) & 0xFFFFFF;
  t->id = be32(tkhd.data + (v1 ? 20 : 12));
  // Width and height are 16.16 fixed point; the shift keeps the integer part.
  t->width = be32(tkhd.data + (v1 ? 88 : 76)) >> 16;
  t->height = be32(tkhd.data + (v1 ? 92 : 80)) >> 16;
  if (find_atom(trak, fourcc("edts"), &edts) && !parse_edit(edts, &t->edit, &t->no_edit)) {
    *why = "edit list damaged";
    return false;
  }
  if (!find_atom(mdia, fourcc("mdhd"), &mdhd) || mdhd.size < 24) {
    *why = "media header damaged";
    return false;
  }
  // Version 0 holds the scale at 12 and a 32-bit duration at 16; version 1 holds the scale at 20
  // and a 64-bit duration at 24, needing 36 bytes.
  v1 = mdhd.data[0] == 1;
  if (v1 && mdhd.size < 36) {
    *why = "media header damaged";
    return false;
  }
  t->media_scale = be32(mdhd.data + (v1 ? 20 : 12));
  t->media_duration = v1 ? be64(mdhd.data + 24) : be32(mdhd.data + 16);
  if (!find_atom(mdia, fourcc("hdlr"), &hdlr) || hdlr.size < 12) {
    *why = "media handler damaged";
    return false;
  }
  // The component subtype follows version, flags and the component type.
  t->handler = be32(hdlr.data + 8);
  if (!find_atom(mdia, fourcc("minf"), &minf) || !find_atom(minf, fourcc("stbl"), &stbl)) {
    *why = "no sample table";
    return false;
  }
  if (t->media_scale == 0) {
    *why = "media time scale 0";
    return false;
  }
  return parse_tables(stbl, t, why);
}

bool parse_movie(Span moov, Movie *movie, int level, std::string *why);

// A movie atom with its header; level counts the compressed movie atoms around it.
bool parse_movie_bytes(const uint8_t *data, size_t size, Movie *movie, int level, std::string *why) {
  Span whole{data, size};
  Atom a;
  bool damaged;
  // The bytes must begin with a moov atom, and anything after it is ignored.
  if (!next_atom(&whole, &a, &damaged) || a.type != fourcc("moov")) {
    *why = "not a movie atom";
    return false;
  }
  return parse_movie(a.body, movie, level, why);
}

bool parse_movie(Span moov, Movie *movie, int level, std::string *why) {
  Span rest = moov, mvhd;
  Atom a;
  bool damaged;
  // When cmov is present, the rest of moov is ignored and the inflated bytes are parsed as a whole
  // movie atom. The level check refuses a compressed movie inside another compressed movie, so
  // this nests only once.
  if (find_atom(moov, fourcc("cmov"), &mvhd)) {
    uint8_t *data;
    size_t size;
    if (level > 0 || !inflate_movie(mvhd, &data, &size)) {
      *why = "compressed movie atom damaged";
      return false;
    }
    // The inflated buffer is freed whether or not parsing succeeded; file_size still comes from
    // the caller's movie.
    bool ok = parse_movie_bytes(data, size, movie, level + 1, why);
    std::free(data);
    return ok;
  }
  if (!find_atom(moov, fourcc("mvhd"), &mvhd) || mvhd.size < 20) {
    *why = "no movie header";
    return false;
  }
  bool v1 = mvhd.data[0] == 1;
  if (v1 && mvhd.size < 32) {
    *why = "movie header damaged";
    return false;
  }
  // The field offsets match those of mdhd.
  movie->time_scale = be32(mvhd.data + (v1 ? 20 : 12));
  movie->duration = v1 ? be64(mvhd.data + 24) : be32(mvhd.data + 16);
  if (movie->time_scale == 0) {
    *why = "movie time scale 0";
    return false;
  }
  // Only trak children are parsed. A failing track fails the whole movie, and tracks already added
  // stay in movie->tracks.
  while (next_atom(&rest, &a, &damaged)) {
    if (a.type != fourcc("trak")) continue;
    Track t;
    if (!parse_track(a.body, movie->file_size, &t, why)) return false;
    movie->tracks.push_back(std::move(t));
  }
  // damaged comes from the final next_atom call; fewer than 8 leftover bytes count as the end, not
  // as damage.
  if (damaged) {
    *why = "movie atom damaged";
    return false;
  }
  return true;
}

}  // namespace

bool parse_movie_atom(const uint8_t *data, size_t size, Movie *movie, std::string *why) {
  return parse_movie_bytes(data, size, movie, 0, why);
}

}  // namespace zuvo_qt
