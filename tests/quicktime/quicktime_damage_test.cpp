// Damaged movies: every atom, table entry and sample reference is checked against the file and
// its parent.  A damaged movie fails to open with a reason or ends early; nothing reads outside
// (the sanitizer build catches that).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/quicktime.h"
#include "tests/avi/avi_test_util.h"
#include "tests/quicktime/qt_fixtures.h"

namespace {

using avi_test::slurp;
using avi_test::spit;

using qt_test::dir;

class QuickTimeDamage : public qt_test::Fixtures {};

// Where the n-th atom of a type starts (its size field), searched after the movie atom.
size_t atom_at(const std::vector<uint8_t> &file, const char *type, int n = 0) {
  auto from = file.begin();
  const char moov[] = "moov";
  from = std::search(from, file.end(), moov, moov + 4);
  for (;; n--) {
    from = std::search(from + 1, file.end(), type, type + 4);
    if (from == file.end()) return 0;
    if (n == 0) return size_t(from - file.begin()) - 4;
  }
}

void put32(std::vector<uint8_t> *f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*f)[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Opens a movie both ways and reads all of it; the frame count and sound bytes delivered.
struct Read {
  bool frames = false, sound = false;
  uint32_t frame_count = 0;
  uint64_t sound_bytes = 0;
};

Read read_all(const std::string &path) {
  Read r;
  if (QTFile *q = QTFileOpen(path.c_str(), 0, 0)) {
    r.frames = true;
    r.frame_count = q->frame_count;
    for (uint32_t i = 0; i < q->frame_count && i < 200; i++) QTFileGet(q);
    QTFileClose(q);
  }
  if (QTSFile *s = QTSFileOpen(path.c_str(), 0)) {
    r.sound = true;
    std::vector<uint8_t> buf(30000);
    for (uint32_t n; (n = QTSFileGet(s, buf.data(), uint32_t(buf.size()))) != 0;) r.sound_bytes += n;
    QTSFileClose(s);
  }
  return r;
}

std::string why_not(const std::string &path) {
  zuvo_qt::Movie m;
  std::string why;
  if (zuvo_qt::open_movie(path.c_str(), &m, &why)) {
    zuvo_qt::close_movie(&m);
    return "";
  }
  return why;
}

TEST_F(QuickTimeDamage, DamagedTablesFailWithAReason) {
  // raw24.mov: a video track (5 samples, 2 per chunk) and a sound track.
  const std::vector<uint8_t> good = slurp(dir->file("raw24.mov"));
  const struct {
    const char *what, *atom;
    size_t field;  // bytes after the atom's start
    uint32_t value;
    const char *why;
  } cases[] = {
      {"trak larger than moov", "trak", 0, 0x7FFFFFFF, "movie atom damaged"},
      {"moov larger than the file", "moov", 0, 0x7FFFFFFF, "no movie atom"},
      {"stts count beyond its atom", "stts", 12, 0x10000000, "time table damaged"},
      {"stsc count beyond its atom", "stsc", 12, 0x01000000, "chunk table damaged"},
      {"stsz count beyond its atom", "stsz", 16, 0x40000000, "size table damaged"},
      {"stco count beyond its atom", "stco", 12, 0x40000000, "chunk offsets damaged"},
      {"description larger than stsd", "stsd", 16, 0x10000, "sample description damaged"},
      {"movie time scale 0", "mvhd", 20, 0, "movie time scale 0"},
      {"media time scale 0", "mdhd", 20, 0, "media time scale 0"},
      {"tkhd too short", "tkhd", 0, 40, "track without header or media"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = good;
    size_t at = std::string(c.atom) == "moov" ? atom_at(f, "mvhd") - 8 : atom_at(f, c.atom);
    ASSERT_NE(at, 0u);
    put32(&f, at + c.field, c.value);
    std::string path = dir->file("damaged.mov");
    spit(path, f);
    EXPECT_EQ(why_not(path), c.why);
    Read r = read_all(path);
    EXPECT_FALSE(r.frames);
    EXPECT_FALSE(r.sound);
  }
}

TEST_F(QuickTimeDamage, ChunksOutsideTheFileEndTheTrack) {
  const std::vector<uint8_t> good = slurp(dir->file("raw24.mov"));
  const Read whole = read_all(dir->file("raw24.mov"));
  ASSERT_EQ(whole.frame_count, 5u);
  ASSERT_EQ(whole.sound_bytes, 10664u);
  const uint32_t size = uint32_t(good.size());
  const struct {
    const char *what;
    int track;  // 0 video, 1 sound
    int chunk;
    uint32_t offset;
    uint32_t frames;
    uint64_t sound_bytes;
  } cases[] = {
      {"second video chunk past the end", 0, 1, size, 2, 10664},
      {"third video chunk runs past the end", 0, 2, size - 10, 4, 10664},
      {"first video chunk far outside", 0, 0, 0xFFFFFFF0u, 0, 10664},
      {"second sound chunk past the end", 1, 1, size + 1, 5, 4000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = good;
    size_t at = atom_at(f, "stco", c.track);
    put32(&f, at + 16 + 4 * size_t(c.chunk), c.offset);
    std::string path = dir->file("cut.mov");
    spit(path, f);
    Read r = read_all(path);
    EXPECT_EQ(r.frames, c.frames != 0);
    EXPECT_EQ(r.frame_count, c.frames);
    EXPECT_EQ(r.sound_bytes, c.sound_bytes);
  }
}

TEST_F(QuickTimeDamage, ShortSamplesAreDrawnBlack) {
  // The third frame's size says 10 bytes: too few for its rows.
  std::vector<uint8_t> f = slurp(dir->file("raw24.mov"));
  size_t at = atom_at(f, "stsz");
  put32(&f, at + 20 + 4 * 2, 10);
  std::string path = dir->file("short.mov");
  spit(path, f);
  QTFile *q = QTFileOpen(path.c_str(), 0, 0);
  ASSERT_TRUE(q);
  for (int i = 0; i < 3; i++) QTFileGet(q);
  for (uint32_t i = 0; i < q->width * q->height; i++)
    ASSERT_EQ(std::vector<uint8_t>(q->pixels + 4 * i, q->pixels + 4 * i + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
  QTFileClose(q);
}

// packed.mov ends with its compressed movie atom.  The stored size must be the size that the
// data inflates to, also for data that inflates to some 960 times its length.
TEST_F(QuickTimeDamage, CompressedMovieAtomsInflateToTheirStoredSize) {
  const std::vector<uint8_t> good = slurp(dir->file("packed.mov"));
  const char cmov_type[] = "cmov";
  const size_t moov = size_t(std::search(good.begin(), good.end(), cmov_type, cmov_type + 4) - good.begin()) - 12;
  ASSERT_EQ(moov + (uint32_t(good[moov]) << 24 | good[moov + 1] << 16 | good[moov + 2] << 8 | good[moov + 3]),
            good.size());
  // The movie atom, inflated, with a free atom of zeros appended inside it.
  std::vector<uint8_t> inner(1 << 20);
  uLongf inner_size = uLongf(inner.size());
  const size_t data = moov + 8 + 8 + 12 + 12;  // moov, cmov, dcom, cmvd's header and size
  ASSERT_EQ(uncompress(inner.data(), &inner_size, good.data() + data, uLong(good.size() - data)), Z_OK);
  inner.resize(inner_size);
  std::vector<uint8_t> padded = inner;
  const uint32_t zeros = 32u << 20;
  padded.resize(inner.size() + 8 + zeros);
  put32(&padded, inner.size(), 8 + zeros);
  std::memcpy(&padded[inner.size() + 4], "free", 4);
  put32(&padded, 0, uint32_t(padded.size()));
  // A file whose compressed movie atom holds body, stated to inflate to stated bytes.
  auto with = [&](const std::vector<uint8_t> &body, uint32_t stated) {
    std::vector<uint8_t> packed(compressBound(uLong(body.size())));
    uLongf packed_size = uLongf(packed.size());
    EXPECT_EQ(compress2(packed.data(), &packed_size, body.data(), uLong(body.size()), 9), Z_OK);
    packed.resize(packed_size);
    std::vector<uint8_t> f(good.begin(), good.begin() + long(data));
    f.insert(f.end(), packed.begin(), packed.end());
    put32(&f, moov, uint32_t(f.size() - moov));
    put32(&f, moov + 8, uint32_t(f.size() - moov - 8));
    put32(&f, moov + 28, uint32_t(f.size() - moov - 28));
    put32(&f, data - 4, stated);
    return f;
  };
  const uint32_t in = uint32_t(inner.size()), pad = uint32_t(padded.size());
  const struct {
    const char *what;
    const std::vector<uint8_t> &body;
    uint32_t stated;
    bool opens;
  } cases[] = {
      {"as written", inner, in, true},
      {"padded", padded, pad, true},
      {"a byte short", inner, in - 1, false},
      {"a byte more", inner, in + 1, false},
      {"padded, a byte more", padded, pad + 1, false},
      {"a thousand times more", inner, in * 1000, false},
      {"the largest movie atom", inner, 256u << 20, false},
  };
  std::string path = dir->file("repacked.mov");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    spit(path, with(c.body, c.stated));
    EXPECT_EQ(why_not(path), c.opens ? "" : "compressed movie atom damaged");
    std::vector<zuvo_qt::AtomEntry> atoms;
    std::string why;
    ASSERT_TRUE(zuvo_qt::list_atoms(path.c_str(), &atoms, &why)) << why;
    EXPECT_EQ(std::any_of(atoms.begin(), atoms.end(), [](const zuvo_qt::AtomEntry &e) { return e.compressed; }),
              c.opens);
  }
}

// Every byte of the movie atoms inverted, and every length of the files: each opens or
// fails, and whatever opens reads to its end inside its buffers.  The movies cover plain and
// compressed movie atoms, 32- and 64-bit offsets and sizes, and sound descriptions with
// extension atoms.
TEST_F(QuickTimeDamage, EveryByteAndEveryLength) {
  for (const char *name : {"raw24", "packed", "fl32"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> good = slurp(dir->file(std::string(name) + ".mov"));
    size_t moov = atom_at(good, "mvhd");
    if (moov == 0) {  // compressed: the movie atom starts 8 bytes before 'cmov'
      const char cmov[] = "cmov";
      moov = size_t(std::search(good.begin(), good.end(), cmov, cmov + 4) - good.begin()) - 4;
    }
    moov -= 8;
    std::string path = dir->file("flipped.mov");
    for (size_t i = moov; i < good.size(); i++) {
      std::vector<uint8_t> f = good;
      f[i] = uint8_t(~f[i]);
      spit(path, f);
      read_all(path);
    }
    for (size_t n = 0; n < good.size(); n += n < moov ? 97 : 3) {
      spit(path, std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
      Read r = read_all(path);
      EXPECT_FALSE(r.frames || r.sound) << "cut at " << n;
    }
  }
}

}  // namespace
