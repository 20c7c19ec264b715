// Atom walking, compressed movie atoms, and the file level: finding the movie atom, reading
// it and listing the atom tree.
#include "platform/quicktime/qt_atoms.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "platform/files/block_reader.h"
#include "platform/files/files.h"
#include "platform/quicktime/qt_movie.h"

namespace zuvo_qt {

namespace {

// Movie atoms larger than this, compressed or not, are refused.
constexpr uint64_t kMaxMovieAtom = 256ull << 20;
// The most bytes that one byte of deflate data inflates to.
constexpr uint64_t kMaxInflation = 1032;

// The containers that list_atoms descends into (besides the entry lists stsd and dref).
bool is_container(uint32_t type) {
  switch (type) {
    case fourcc("moov"): case fourcc("trak"): case fourcc("edts"): case fourcc("mdia"):
    case fourcc("minf"): case fourcc("stbl"): case fourcc("dinf"): case fourcc("cmov"):
    case fourcc("udta"):
      return true;
    default:
      return false;
  }
}

// A whole file held in memory, read as through a BlockReader.
struct HeldFile {
  const uint8_t *bytes;
  uint64_t size;
  bool read(uint64_t offset, void *buf, size_t count) const {
    if (offset > size || size - offset < count) return false;
    std::memcpy(buf, bytes + offset, count);
    return true;
  }
};

// An atom header in the file at pos: false when the size does not fit the file.
template <class File>
bool file_atom(File &file, uint64_t pos, uint64_t file_size, uint32_t *type, uint64_t *size,
               uint64_t *header) {
  uint8_t h[16];
  if (file_size - pos < 8 || !file.read(pos, h, 8)) return false;
  *type = be32(h + 4);
  *size = be32(h);
  *header = 8;
  if (*size == 1) {
    if (file_size - pos < 16 || !file.read(pos + 8, h + 8, 8)) return false;
    *size = be64(h + 8);
    *header = 16;
  } else if (*size == 0) {
    *size = file_size - pos;
  }
  return *size >= *header && *size <= file_size - pos;
}

// Walks the file's top-level atoms to the movie atom: true with its position, size and header
// size, false when the walk ends or meets a damaged atom first.
template <class File>
bool find_movie(File &file, uint64_t file_size, uint64_t *pos, uint64_t *size, uint64_t *header) {
  uint32_t type = 0;
  for (*pos = 0; *pos < file_size; *pos += *size) {
    if (!file_atom(file, *pos, file_size, &type, size, header)) return false;
    if (type == fourcc("moov")) return true;
  }
  return false;
}

void list_span(Span s, uint64_t base, int depth, bool compressed, std::vector<AtomEntry> *out) {
  Span rest = s;
  Atom a;
  bool damaged = false;
  while (depth < 16 && next_atom(&rest, &a, &damaged)) {
    uint64_t offset = base + uint64_t(a.body.data - a.header - s.data);
    out->push_back({a.type, offset, a.header + a.body.size, depth, compressed});
    if (a.type == fourcc("cmov")) {
      uint8_t *movie;
      size_t size;
      if (inflate_movie(a.body, &movie, &size)) {
        list_span(Span{movie, size}, 0, depth + 1, true, out);
        std::free(movie);
      }
    } else if (is_container(a.type)) {
      list_span(a.body, offset + a.header, depth + 1, compressed, out);
    } else if ((a.type == fourcc("stsd") || a.type == fourcc("dref")) && a.body.size >= 8) {
      // Version, flags and an entry count, then the entries as atoms.
      list_span(Span{a.body.data + 8, a.body.size - 8}, offset + a.header + 8, depth + 1, compressed, out);
    }
  }
}

}  // namespace

bool read_at(int fd, uint64_t offset, void *buf, size_t count) {
  return zuvo_file_read_at(fd, offset, buf, count) == int64_t(count);
}

bool next_atom(Span *rest, Atom *atom, bool *damaged) {
  *damaged = false;
  if (rest->size < 8) return false;
  uint64_t size = be32(rest->data);
  size_t header = 8;
  if (size == 1) {
    if (rest->size < 16) {
      *damaged = true;
      return false;
    }
    size = be64(rest->data + 8);
    header = 16;
  } else if (size == 0) {
    size = rest->size;
  }
  if (size < header || size > rest->size) {
    *damaged = true;
    return false;
  }
  atom->type = be32(rest->data + 4);
  atom->header = header;
  atom->body = Span{rest->data + header, size_t(size) - header};
  rest->data += size;
  rest->size -= size_t(size);
  return true;
}

bool find_atom(Span parent, uint32_t type, Span *body) {
  Atom a;
  bool damaged;
  while (next_atom(&parent, &a, &damaged))
    if (a.type == type) {
      *body = a.body;
      return true;
    }
  return false;
}

bool inflate_movie(Span cmov, uint8_t **out, size_t *size) {
  Span dcom, cmvd;
  if (!find_atom(cmov, fourcc("dcom"), &dcom) || dcom.size < 4 || be32(dcom.data) != fourcc("zlib"))
    return false;
  if (!find_atom(cmov, fourcc("cmvd"), &cmvd) || cmvd.size < 4) return false;
  uint32_t expected = be32(cmvd.data);
  if (expected < 8 || expected > kMaxMovieAtom) return false;
  // Deflate codes a run of at most 258 bytes in no fewer than two bits, so the data cannot
  // inflate to more than 1,032 times its length: a larger size would only fail after its
  // buffer was made.
  const uint64_t in_bytes = cmvd.size - 4 > 0xFFFFFFFFu ? 0xFFFFFFFFu : cmvd.size - 4;
  if (expected > kMaxInflation * in_bytes) return false;
  auto *buf = static_cast<uint8_t *>(std::malloc(expected));
  if (!buf) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    std::free(buf);
    return false;
  }
  z.next_in = const_cast<Bytef *>(cmvd.data + 4);
  z.avail_in = uInt(in_bytes);
  z.next_out = buf;
  z.avail_out = expected;
  int r = inflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  inflateEnd(&z);
  // The stored size must be the size that the data inflates to.
  if (r != Z_STREAM_END || produced != expected) {
    std::free(buf);
    return false;
  }
  *out = buf;
  *size = produced;
  return true;
}

bool holds_movie_atom(const uint8_t *bytes, uint64_t size) {
  HeldFile file{bytes, size};
  uint64_t pos, atom_size, header;
  return find_movie(file, size, &pos, &atom_size, &header);
}

bool open_movie(const char *name, Movie *movie, std::string *why) {
  int fd = name ? zuvo_file_open_read(name) : -1;
  if (fd < 0) {
    *why = "cannot be opened";
    return false;
  }
  int64_t file_size = zuvo_file_size(fd);
  movie->fd = fd;
  movie->file_size = file_size < 0 ? 0 : uint64_t(file_size);
  zuvo_files::BlockReader file(fd);
  uint64_t pos = 0, size = 0, header = 0;
  if (!find_movie(file, movie->file_size, &pos, &size, &header)) {
    *why = "no movie atom";
  } else if (size > kMaxMovieAtom) {
    *why = "movie atom too large";
  } else {
    std::vector<uint8_t> data(size);
    if (!file.read(pos, data.data(), data.size())) {
      *why = "movie atom cannot be read";
    } else if (parse_movie_atom(data.data(), data.size(), movie, why)) {
      return true;
    }
  }
  close_movie(movie);
  return false;
}

void close_movie(Movie *movie) {
  if (movie->fd >= 0) zuvo_file_close(movie->fd);
  movie->fd = -1;
  movie->tracks.clear();
}

bool list_atoms(const char *name, std::vector<AtomEntry> *out, std::string *why) {
  int fd = name ? zuvo_file_open_read(name) : -1;
  if (fd < 0) {
    *why = "cannot be opened";
    return false;
  }
  int64_t s = zuvo_file_size(fd);
  uint64_t file_size = s < 0 ? 0 : uint64_t(s), pos = 0, size, header;
  uint32_t type;
  bool ok = true;
  zuvo_files::BlockReader file(fd);
  while (pos < file_size && ok) {
    if (!file_atom(file, pos, file_size, &type, &size, &header)) {
      *why = "damaged atom";
      ok = false;
      break;
    }
    out->push_back({type, pos, size, 0, false});
    if (type == fourcc("moov") && size <= kMaxMovieAtom) {
      std::vector<uint8_t> body(size - header);
      if (file.read(pos + header, body.data(), body.size()))
        list_span(Span{body.data(), body.size()}, pos + header, 1, false, out);
    }
    pos += size;
  }
  zuvo_file_close(fd);
  return ok;
}

}  // namespace zuvo_qt
