/* The Vantor library calls: sources, read modes, the frame cursor, destinations, sound. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_sound.h"
#include "compressor/zuvo_soundenc.h"
#include "tests/vantor/vant_random.h"
#include "tests/vantor/vant_test_util.h"
#include "vantor/vant_internal.h"
#include "vantor/vantor.h"

namespace {

using namespace vanttest;

// Makes a fresh directory from the mkdtemp pattern, whose six X's are replaced by a unique name,
// and deletes it with everything inside when the object goes out of scope.
struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/vantor-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

// The pad buffer is sized to the larger of prefix and suffix so one buffer of 0x5A bytes serves
// both writes; for example, prefix 1001 and suffix 777 give a 1001-byte pad, and the movie then
// starts at file offset 1001.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes, size_t prefix = 0, size_t suffix = 0) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint8_t> pad(std::max(prefix, suffix), 0x5A);
  out.write(reinterpret_cast<const char *>(pad.data()), std::streamsize(prefix));
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  out.write(reinterpret_cast<const char *>(pad.data()), std::streamsize(suffix));
}

// Owns a reader and an optional descriptor for one test case, so an ASSERT that returns early
// still closes both; the reader is closed before the descriptor it may have read from.
struct Handle {
  Vant *v = nullptr;
  int fd = -1;
  explicit Handle(Vant *vant, int descriptor = -1) : v(vant), fd(descriptor) {}
  ~Handle() {
    VantClose(v);
    if (fd >= 0) close(fd);
  }
};

/* What a reader shows over a number of steps: current frame, picture, palette, new palette and
 * every track's sound. */
struct Shown {
  // The frame index as it was before VantProcessFrame ran on that step.
  std::vector<uint32_t> frames;
  // The value VantProcessFrame returned on each step; the painter's side always records 0.
  std::vector<int> results;
  // A copy of the whole destination picture taken right after processing, one byte per pixel.
  std::vector<std::vector<uint8_t>> pictures;
  // Three bytes per entry, 256 entries, copied from the reader after processing.
  std::vector<std::array<uint8_t, 768>> palettes;
  // The reader's new-palette flag, read before processing, so it reflects the frame the reader had
  // just moved to.
  std::vector<uint32_t> new_palettes;
  // Seven tracks per step, each holding exactly the bytes VantReadTrackSound returned.
  std::vector<std::array<std::vector<uint8_t>, 7>> sound;
  // The defaulted comparison checks every field, so two runs match only if frames, results,
  // pictures, palettes, flags and sound all agree.
  bool operator==(const Shown &) const = default;
};

// Attaches a full-size 8-bit destination, then on each step records the frame and palette flag,
// processes, copies the picture and palette, reads each track, and advances; the order matters,
// because the flag and frame must be read before VantProcessFrame changes them.
Shown Play(Vant *v, uint32_t steps) {
  Shown s;
  std::vector<uint8_t> picture(v->header.width * v->header.height, 0);
  EXPECT_EQ(VantSetDestination(v, 0, 0, v->header.width, v->header.height, picture.data(), 0), 1);
  for (uint32_t i = 0; i < steps; i++) {
    s.frames.push_back(v->current_frame);
    s.new_palettes.push_back(v->new_palette);
    s.results.push_back(VantProcessFrame(v));
    s.pictures.push_back(picture);
    s.palettes.push_back(std::to_array(v->palette));
    std::array<std::vector<uint8_t>, 7> sound;
    for (uint32_t t = 0; t < 7; t++) {
      // The first resize asks the reader how large the track's sound is; the second shrinks it to
      // what VantReadTrackSound actually wrote, so a short read shows up as a shorter vector.
      sound[t].resize(VantTrackSoundSize(v, VANT_TRACK_BIT(t)));
      sound[t].resize(VantReadTrackSound(v, sound[t].data(), uint32_t(sound[t].size()), VANT_TRACK_BIT(t)));
    }
    s.sound.push_back(sound);
    VantAdvanceFrame(v);
  }
  // `picture` is destroyed when Play returns, so the reader's destination has to be detached first
  // or it would still point into freed memory.
  VantSetDestination(v, 0, 0, 0, 0, nullptr, 0); /* the picture goes away with this call */
  return s;
}

/* What the painter says a reader shows, frame index by frame index. */
Shown Expected(const Movie &m, const RandomSound &sound, const std::vector<uint32_t> &frames) {
  // Builds what a reader should show by painting each listed frame with the test painter and
  // rendering it with the movie's line mode.
  Shown s;
  Picture p;
  Layout l;
  // Line mode comes from flag bits 1 and 2; the value 6, with both bits set, counts as no line
  // mode, matching the LineModeOverride case that opens a file with flags 6 at its plain height.
  const uint32_t line = (m.flags & 6) == 6 ? 0 : m.flags & 6;
  l.line_mode = line;
  l.pitch = m.width;
  // Any line mode doubles the rows; a 64-row movie with flags 2 renders into 128 rows.
  l.rows = m.height * (line ? 2 : 1);
  std::vector<uint8_t> buffer(l.pitch * l.rows, 0);
  // The last frame whose palette was reported as new; -1 means none yet.
  int32_t palette_frame = -1;
  for (uint32_t k : frames) {
    // Each time play returns to frame 0 the palette starts from zeros, as it does on open.
    if (k == 0) p.palette.fill(0);
    PaintFrame(m, m.frames[k], p);
    Render(p, l, buffer, true);
    s.frames.push_back(k);
    s.results.push_back(0);
    s.pictures.push_back(buffer);
    s.palettes.push_back(p.palette);
    // A palette counts as new unless it belongs to the same frame that last reported a new
    // palette; with a ring frame, the order 0,1,2,3,1 reports frame 1's palette again because
    // frame 3 came in between.
    const bool fresh = m.frames[k].has_palette && int32_t(k) != palette_frame;
    s.new_palettes.push_back(fresh);
    if (fresh) palette_frame = int32_t(k);
    std::array<std::vector<uint8_t>, 7> tracks;
    // Frames past the recorded sound keep seven empty tracks.
    for (int t = 0; t < 7; t++)
      if (k < sound.pcm.size()) tracks[t] = sound.pcm[k][t];
    s.sound.push_back(tracks);
  }
  return s;
}

/* The stored frame indices a looping reader visits. */
std::vector<uint32_t> PlayOrder(const Movie &m, uint32_t steps) {
  // Flag bit 0 marks a ring frame, which is stored but not counted; 9 stored frames with that bit
  // give a count of 8.
  const uint32_t count = uint32_t(m.frames.size()) - (m.flags & 1);
  std::vector<uint32_t> order;
  uint32_t k = 0;
  for (uint32_t i = 0; i < steps; i++) {
    order.push_back(k);
    k++;
    // Past the end, play wraps to 1 if there is a ring frame, else to 0; with 4 stored frames and
    // bit 0 set, count is 3, so the order runs 0,1,2,3,1,2,3,1, and without the bit 3 frames run
    // 0,1,2,0.
    if (k > count || (k == count && !(m.flags & 1))) k = (m.flags & 1) ? 1 : 0;
  }
  return order;
}

/* A movie of 64x64 full blocks: about 2.5 KB a frame, so an I/O size of 0 reads it through a
 * ring.  Plain sound on track 0, DPCM on track 2. */
Movie BigMovie(uint32_t frames, RandomSound &sound, uint32_t flags = 0) {
  // A fixed seed makes every call with the same arguments produce the same movie and sound.
  std::mt19937 rng(21);
  Movie m;
  m.width = m.height = 64;
  m.flags = flags;
  m.track_formats[0] = 11025;
  // The top bit marks track 2's chunks as compressed, in contrast to track 0's plain ones.
  m.track_formats[2] = 22050 | 0x80000000u;
  for (uint32_t k = 0; k < frames; k++) {
    Frame f;
    // Every third frame, starting at frame 0, carries a palette of four new entries; all frames
    // end their palette list with a keep op.
    f.has_palette = k % 3 == 0;
    for (int i = 0; i < 4 && f.has_palette; i++)
      f.palette.push_back({PalOp::kNew, 0, 0, uint8_t(k + i), uint8_t(rng()), uint8_t(rng())});
    f.palette.push_back({PalOp::kKeep, 127});
    BlockRun run;
    run.kind = kFullBlocks;
    run.index = 61; /* 512: the whole frame */
    // 256 full blocks of 16 random pixels cover 64 by 64 pixels.
    for (int b = 0; b < 256; b++) {
      std::array<uint8_t, 16> px;
      for (auto &x : px) x = uint8_t(rng());
      run.blocks.push_back(FullBlock(px));
    }
    f.runs = {run};
    // Each frame adds seven empty tracks to the expected sound, and only tracks 0 and 2 are
    // filled.
    sound.pcm.emplace_back(7);
    // Plain sound grows by one byte per frame (100, 101, ...), so a mix-up between frames changes
    // the length as well as the bytes.
    std::vector<uint8_t> plain(100 + k);
    for (auto &x : plain) x = uint8_t(rng());
    f.sound[0] = plain;
    sound.pcm.back()[0] = plain;
    std::vector<uint8_t> pcm(300);
    uint8_t level = 128;
    // The DPCM input is a random walk up by 0 to 4 per sample, wrapping at 256, starting near 128.
    for (auto &x : pcm) x = level = uint8_t(level + rng() % 5);
    // The chunk declares 300 unpacked bytes, the length the reader should return for track 2.
    f.sound[2] = CompressedChunk(uint32_t(pcm.size()), DpcmStream(pcm, false, false));
    sound.pcm.back()[2] = pcm;
    m.frames.push_back(f);
  }
  return m;
}

TEST(VantLibrary, EverySourceAndReadModeShowsTheSameMovie) {
  RandomSound sound;
  // With bit 0 set, the 9 stored frames include a ring frame, so the header reports 8.
  const Movie m = BigMovie(9, sound, 1); /* with a ring frame */
  const Written w = WriteMovie(m);
  TempDir dir;
  WriteFile(dir.file("movie.vrx"), w.file);
  // The same movie with 1001 padding bytes in front and 777 after, read from a descriptor already
  // moved past the front padding.
  WriteFile(dir.file("inside.bin"), w.file, 1001, 777);
  // Enough steps to wrap more than twice: 19 for 9 stored frames.
  const uint32_t steps = 2 * uint32_t(m.frames.size()) + 1;
  const Shown expected = Expected(m, sound, PlayOrder(m, steps));
  struct Case {
    const char *name;
    int source; /* 0 name, 1 descriptor, 2 memory */
    uint32_t flags;
    bool ring;
  } cases[] = {
      {"by name, ring", 0, 0, true},
      {"by name, whole file", 0, VANT_OPEN_WHOLE_FILE, false},
      {"by name, ring with read-ahead", 0, VANT_OPEN_READ_AHEAD, true},
      {"by descriptor at offset 1001, ring", 1, 0, true},
      {"by descriptor at offset 1001, whole file", 1, VANT_OPEN_WHOLE_FILE, false},
      {"from memory", 2, 0, false},
  };
  for (const Case &c : cases) {
    Vant *v = nullptr;
    int fd = -1;
    if (c.source == 0) {
      v = VantOpen(dir.file("movie.vrx").c_str(), c.flags, 0);
    } else if (c.source == 1) {
      fd = open(dir.file("inside.bin").c_str(), O_RDONLY);
      // The reader is expected to treat the descriptor's current position as the start of the
      // movie.
      ASSERT_EQ(lseek(fd, 1001, SEEK_SET), 1001);
      v = VantOpenHandle(fd, c.flags, 0);
    } else {
      v = VantOpenMemory(w.file.data(), w.file.size(), c.flags, 0);
    }
    Handle h(v, fd);
    ASSERT_NE(v, nullptr) << c.name << ": " << VantLastError();
    // A ring buffer exists exactly when the reader did not load the whole file.
    EXPECT_EQ(v->ring.base != nullptr, c.ring) << c.name;
    EXPECT_EQ((v->flags & VANT_OPEN_WHOLE_FILE) != 0, !c.ring) << c.name;
    EXPECT_EQ(v->header.frame_count, m.frames.size() - 1);
    const Shown shown = Play(v, steps);
    EXPECT_EQ(shown.frames, expected.frames) << c.name;
    EXPECT_EQ(shown.results, expected.results) << c.name;
    EXPECT_EQ(shown.palettes, expected.palettes) << c.name;
    EXPECT_EQ(shown.new_palettes, expected.new_palettes) << c.name;
    EXPECT_EQ(shown.sound, expected.sound) << c.name;
    // EXPECT_TRUE reports only true or false, so a mismatch does not print every picture byte.
    EXPECT_TRUE(shown.pictures == expected.pictures) << c.name;
    EXPECT_EQ(v->read_failed, 0u) << c.name;
  }
}

TEST(VantLibrary, ReadModeByIoSize) {
  TempDir dir;
  struct Case {
    const char *name;
    uint32_t frames;
    int32_t io_size;
    uint32_t flags;
    bool whole;
    uint32_t ring;
  } cases[] = {
      /* 10240 bytes of frame data or less: the smallest ring (8192) holds four fifths */
      {"small movie at I/O size 0", 3, 0, 0, true, 0},
      {"small movie by descriptor", 3, 0, VANT_OPEN_HANDLE, true, 0},
      {"large movie at I/O size 0", 12, 0, 0, false, 8192},
      {"I/O size rounded up to 4096", 12, 9000, 0, false, 12288},
      {"I/O size past four fifths", 12, 1 << 20, 0, true, 0},
      {"I/O size chosen: at least 0x3000", 12, -1, 0, false, 12288},
  };
  for (const Case &c : cases) {
    RandomSound sound;
    Movie m = BigMovie(c.frames, sound);
    // Sound is dropped so the file size depends on the pictures alone, which keeps the sizes on
    // the right side of the ring thresholds.
    for (Frame &f : m.frames) f.sound.clear();
    // Three solid frames keep the movie under the 10240-byte limit that whole-file reading needs
    // at I/O size 0.
    if (c.frames == 3) /* make it small: solid frames */
      for (Frame &f : m.frames) f.runs = {Solid(63, 7)};
    const Written w = WriteMovie(m);
    WriteFile(dir.file("m.vrx"), w.file);
    int fd = -1;
    Vant *v;
    if (c.flags & VANT_OPEN_HANDLE) {
      fd = open(dir.file("m.vrx").c_str(), O_RDONLY);
      v = VantOpenHandle(fd, 0, c.io_size);
    } else {
      v = VantOpen(dir.file("m.vrx").c_str(), 0, c.io_size);
    }
    Handle h(v, fd);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ((v->flags & VANT_OPEN_WHOLE_FILE) != 0, c.whole) << c.name;
    EXPECT_EQ(v->ring.size, c.ring) << c.name;
    if (c.whole) {
      EXPECT_EQ(v->file, -1) << c.name; /* the file is read and closed, or the caller's is let go */
      if (fd >= 0) {
        // F_GETFD fails on a closed descriptor, so this checks that the reader left the caller's
        // descriptor open.
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << c.name;
      }
    }
  }
}

TEST(VantLibrary, RingModeEndsOffABoundaryWithoutFailing) {
  RandomSound sound;
  const Movie m = BigMovie(14, sound);
  const Written w = WriteMovie(m);
  // The file must not end on a 4096-byte boundary, so the last ring read comes up short.
  ASSERT_NE(w.file.size() % 4096, 0u);
  TempDir dir;
  WriteFile(dir.file("m.vrx"), w.file);
  Handle h(VantOpen(dir.file("m.vrx").c_str(), 0, 0));
  ASSERT_NE(h.v, nullptr);
  ASSERT_NE(h.v->ring.base, nullptr);
  // All 14 frames are processed once without wrapping, and every one must return 0.
  for (uint32_t k = 0; k < 14; k++) {
    EXPECT_EQ(VantProcessFrame(h.v), 0) << k;
    VantAdvanceFrame(h.v);
  }
  EXPECT_EQ(h.v->read_failed, 0u);
}

TEST(VantLibrary, TruncatedFilesDecodeTheFramesInside) {
  RandomSound sound;
  const Movie m = BigMovie(12, sound);
  const Written w = WriteMovie(m);
  const uint32_t cut_frame = 7;
  // The file ends halfway through frame 7, so frames 0 to 6 are whole.
  const size_t cut = w.frame_offsets[cut_frame] + w.frame_sizes[cut_frame] / 2;
  const std::vector<uint8_t> truncated(w.file.begin(), w.file.begin() + long(cut));
  TempDir dir;
  WriteFile(dir.file("cut.vrx"), truncated);
  // Seven steps from frame 0 never wrap in a 12-frame movie, so the order is 0 to 6.
  const Shown expected = Expected(m, sound, PlayOrder(m, cut_frame));
  for (uint32_t flags : {0u, VANT_OPEN_WHOLE_FILE, VANT_OPEN_MEMORY}) {
    Vant *v = flags == VANT_OPEN_MEMORY ? VantOpenMemory(truncated.data(), truncated.size(), 0, 0)
                                        : VantOpen(dir.file("cut.vrx").c_str(), flags, 0);
    Handle h(v);
    ASSERT_NE(v, nullptr) << flags;
    Shown shown = Play(v, cut_frame);
    EXPECT_EQ(shown.results, expected.results) << flags;
    EXPECT_TRUE(shown.pictures == expected.pictures) << flags;
    EXPECT_EQ(shown.sound, expected.sound) << flags;
    /* the frame cut short and those after it are missing */
    for (uint32_t k = cut_frame; k < 12; k++) {
      EXPECT_EQ(v->current_frame, k);
      EXPECT_EQ(VantProcessFrame(v), VANT_FRAME_DAMAGED) << flags << " frame " << k;
      uint8_t buffer[1024];
      EXPECT_EQ(VantReadTrackSound(v, buffer, sizeof buffer, VANT_TRACK_BIT(0)), 0u);
      VantAdvanceFrame(v);
    }
    // The failed read is counted once, although five frames came out damaged.
    EXPECT_EQ(v->read_failed, 1u) << flags;
    /* going back, the frames inside the file still decode */
    EXPECT_EQ(VantGotoFrame(v, 2), 0) << flags;
    EXPECT_EQ(VantProcessFrame(v), VANT_FRAME_DRAWN) << flags;
    // cut_frame + 1 is 8, meaning stored frame 7, the one cut short, and it is refused.
    EXPECT_EQ(VantGotoFrame(v, cut_frame + 1), -1) << flags;
  }
}

TEST(VantLibrary, LoopOrderAndPaletteReset) {
  struct Case {
    const char *name;
    uint32_t flags;
    std::vector<uint32_t> order;
  } cases[] = {
      {"without a ring frame", 0, {0, 1, 2, 0, 1, 2, 0}},
      {"with a ring frame", 1, {0, 1, 2, 3, 1, 2, 3, 1}},
  };
  for (const Case &c : cases) {
    Movie m;
    m.flags = c.flags;
    // Three frames, or four when the last is a ring frame.
    for (uint32_t k = 0; k < 3 + (c.flags & 1); k++) {
      Frame f;
      f.runs = {Solid(63, uint8_t(10 + k))};
      if (k == 1 || k == 3) { /* frame 1 has no palette chunk */
        f.has_palette = true;
        f.palette = {{PalOp::kNew, 0, 0, uint8_t(20 + k), 1, 2}};
      }
      m.frames.push_back(f);
    }
    const Written w = WriteMovie(m);
    Handle h(VantOpenMemory(w.file.data(), w.file.size(), 0, 0));
    ASSERT_NE(h.v, nullptr);
    std::vector<uint32_t> order;
    for (size_t i = 0; i < c.order.size(); i++) {
      order.push_back(h.v->current_frame);
      // Read without calling VantProcessFrame, so the palette has to follow from advancing alone.
      const uint8_t red = h.v->palette[0];
      if (h.v->current_frame == 0) {
        EXPECT_EQ(red, 0) << c.name << " step " << i; /* zeros again */
      }
      if (h.v->current_frame == 2) {
        // Frame 2 has no palette chunk, so it keeps frame 1's entry, which was written with value
        // 21.
        EXPECT_EQ(red, VantT[21]) << c.name << " step " << i;
      }
      VantAdvanceFrame(h.v);
    }
    EXPECT_EQ(order, c.order) << c.name;
  }
}

TEST(VantLibrary, GotoFrame) {
  Movie m;
  for (int k = 0; k < 4; k++) {
    Frame f;
    f.runs = {Solid(63, uint8_t(k))};
    f.has_palette = k == 0 || k == 2;
    f.palette = {{PalOp::kNew, 0, 0, uint8_t(k), 0, 0}};
    m.frames.push_back(f);
  }
  const Written w = WriteMovie(m);
  Handle h(VantOpenMemory(w.file.data(), w.file.size(), 0, 0));
  Vant *v = h.v;
  ASSERT_NE(v, nullptr);
  // Frame 0 has a palette, so the flag is already set after opening.
  EXPECT_EQ(v->new_palette, 1u);
  /* outside 1 .. frame count: refused, nothing changes */
  EXPECT_EQ(VantGotoFrame(v, 5), -1);
  EXPECT_EQ(v->current_frame, 0u);
  /* to the current frame: nothing happens */
  VantProcessFrame(v); /* frame 1's palette is now the last one processed */
  EXPECT_EQ(VantGotoFrame(v, 1), 0);
  EXPECT_EQ(v->new_palette, 1u);
  EXPECT_EQ(VantGotoFrame(v, 0), 0); /* 0 counts as 1 */
  EXPECT_EQ(v->current_frame, 0u);
  /* back to frame 1 after it was processed: its palette is not new */
  EXPECT_EQ(VantGotoFrame(v, 4), 0);
  EXPECT_EQ(v->current_frame, 3u);
  EXPECT_EQ(VantGotoFrame(v, 1), 0);
  EXPECT_EQ(v->new_palette, 0u);
  /* frame 3 was parsed but never processed: new each time */
  EXPECT_EQ(VantGotoFrame(v, 3), 0);
  EXPECT_EQ(v->new_palette, 1u);
  EXPECT_EQ(VantGotoFrame(v, 1), 0);
  EXPECT_EQ(VantGotoFrame(v, 3), 0);
  EXPECT_EQ(v->new_palette, 1u);
  // After the jump to stored frame 2, entry 0 holds the colour made from that frame's palette
  // value 2.
  EXPECT_EQ(v->palette[3 * 0], VantT[2]);
}

TEST(VantLibrary, TrackSound) {
  Movie m;
  // Tracks 0 and 2 are plain, 1 and 4 are compressed, and 3, 5 and 6 have no format.
  m.track_formats = {11025, 11025 | VANT_FORMAT_COMPRESSED, 11025, 0, 22050 | VANT_FORMAT_COMPRESSED, 0, 0};
  Frame f;
  f.runs = {Skip(63)};
  f.sound[0] = {1, 2, 3, 4, 5};
  f.sound[1] = {9, 9, 9}; /* compressed, but shorter than its unpacked-size word */
  f.sound[2] = {7, 7};
  // The unpacked size 0xFFFFFFFF must be refused, so the read returns nothing.
  f.sound[4] = CompressedChunk(0xFFFFFFFFu, {1, 2, 3, 4});
  m.frames.push_back(f);
  const Written w = WriteMovie(m);
  Handle h(VantOpenMemory(w.file.data(), w.file.size(), 0, 0));
  ASSERT_NE(h.v, nullptr);
  struct Case {
    const char *name;
    uint32_t bits, capacity;
    std::vector<uint8_t> expected;
    uint32_t size;
  } cases[] = {
      {"plain", VANT_TRACK_BIT(0), 16, {1, 2, 3, 4, 5}, 5},
      {"plain cut to the capacity", VANT_TRACK_BIT(0), 3, {1, 2, 3}, 5},
      {"two tracks: the lower one", VANT_TRACK_BIT(2) | VANT_TRACK_BIT(6), 16, {7, 7}, 2},
      {"a track without a chunk", VANT_TRACK_BIT(3), 16, {}, 0},
      {"no track bit", 0x1000, 16, {}, 0},
      {"compressed chunk shorter than its header", VANT_TRACK_BIT(1), 16, {}, 0},
      {"unpacked size 0xFFFFFFFF", VANT_TRACK_BIT(4), 16, {}, 0},
  };
  for (const Case &c : cases) {
    // Eight 0xEE bytes past the capacity show whether the read writes past the limit it was given.
    std::vector<uint8_t> buffer(c.capacity + 8, 0xEE);
    const uint32_t n = VantReadTrackSound(h.v, buffer.data(), c.capacity, c.bits);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), c.expected) << c.name;
    // Every byte from n on must be untouched, both inside the capacity and in the guard bytes.
    for (size_t i = n; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xEE) << c.name;
    // The size reports the whole chunk even when the read was cut, as in the 3-byte case with size
    // 5.
    EXPECT_EQ(VantTrackSoundSize(h.v, c.bits), c.size) << c.name;
  }
}

/* Coded sound frames of a track, as our compressor's encoder makes them. */
std::vector<std::vector<uint8_t>> CodecFrames(uint32_t rate, uint32_t channels, uint32_t dct, size_t samples) {
  // Encodes a tone of a sine wave plus a small repeating step, which stays within about 3600 of
  // zero, so it fits 16-bit samples.
  ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(rate, channels, dct);
  std::vector<int16_t> pcm(samples * channels);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(3000 * std::sin(double(i) * 0.05) + (i % 7) * 100);
  std::vector<std::vector<uint8_t>> frames;
  size_t pos = 0;
  // A byte count: samples times channels times two.
  const size_t total = pcm.size() * 2;
  while (pos < total) {
    // The first packet fills the whole input from offset 0; each later one fills only the part
    // after overlap_bytes, so each read takes frame_bytes minus overlap_bytes, and the last one
    // may be shorter.
    const uint32_t wanted = enc->first_frame ? enc->frame_bytes : enc->frame_bytes - enc->overlap_bytes;
    const uint32_t at = enc->first_frame ? 0 : enc->overlap_bytes;
    const uint32_t n = uint32_t(std::min<size_t>(wanted, total - pos));
    std::memcpy(reinterpret_cast<uint8_t *>(enc->input) + at, reinterpret_cast<const uint8_t *>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t *coded;
    uint32_t size, decoded;
    EXPECT_EQ(ZuvoSoundEncodePacket(enc, 20, n, &coded, &size, &decoded), 0);
    // The coded bytes are copied into the result vector before the encoder is called again.
    frames.emplace_back(coded, coded + size);
  }
  // utilfree releases the encoder.
  utilfree(enc);
  return frames;
}

TEST(VantLibrary, CodecChunksDecodeAsTheSoundDecoderDoes) {
  struct Case {
    uint32_t rate, channels, dct;
  } cases[] = {{22050, 1, 1}, {11025, 2, 0}, {44100, 2, 1}};
  for (const Case &c : cases) {
    const auto coded = CodecFrames(c.rate, c.channels, c.dct, 20000);
    /* the decoder of the codec, frame by frame: what each frame reports */
    ZuvoAudioDecoder *dec = ZuvoAudioDecoderOpen(c.rate, c.channels, c.dct);
    // The decoded bytes of each codec frame, in order, as the reference the reader must match.
    std::vector<std::vector<uint8_t>> reference;
    for (const auto &f : coded) {
      const int16_t *samples;
      uint32_t use, taken;
      ASSERT_EQ(ZuvoAudioDecodePacket(dec, f.data(), uint32_t(f.size()), &samples, &use, &taken), ZUVO_SOUND_OK);
      reference.emplace_back(reinterpret_cast<const uint8_t *>(samples), reinterpret_cast<const uint8_t *>(samples) + use);
    }
    // The byte length of one decoded codec frame, taken from the first frame.
    const uint32_t use = uint32_t(reference[0].size());
    ZuvoSoundDecoderClose(dec);
    /* Vantor frames of two codec frames each; the unpacked size asks for one and a half */
    Movie m;
    // The format word combines rate, compression, sound, 16-bit, stereo when there are two
    // channels, and a high field that follows the case's dct setting.
    m.track_formats[1] = c.rate | VANT_FORMAT_COMPRESSED | VANT_FORMAT_SOUND | VANT_FORMAT_16BIT |
                         (c.channels == 2 ? VANT_FORMAT_STEREO : 0) | (c.dct ? 0x0C000000u : 0x08000000u);
    // Codec frames are paired, and an odd one left at the end is dropped.
    for (size_t i = 0; i + 1 < coded.size(); i += 2) {
      Frame f;
      f.runs = {Skip(63)};
      std::vector<uint8_t> data(coded[i]);
      data.insert(data.end(), coded[i + 1].begin(), coded[i + 1].end());
      // The declared size is one and a half frames, yet the reader must report two full frames; if
      // use were 1000, the chunk would declare 1500 and the reader would report 2000.
      f.sound[1] = CompressedChunk(use + use / 2, data);
      m.frames.push_back(f);
    }
    const Written w = WriteMovie(m);
    Handle h(VantOpenMemory(w.file.data(), w.file.size(), 0, 0));
    ASSERT_NE(h.v, nullptr);
    const uint32_t frames = uint32_t(m.frames.size());
    for (uint32_t k = 0; k < frames; k++) {
      ASSERT_EQ(VantTrackSoundSize(h.v, VANT_TRACK_BIT(1)), 2 * use);
      std::vector<uint8_t> out(2 * use + 16, 0xEE);
      ASSERT_EQ(VantReadTrackSound(h.v, out.data(), 2 * use, VANT_TRACK_BIT(1)), 2 * use) << k;
      std::vector<uint8_t> expected(reference[2 * k]);
      expected.insert(expected.end(), reference[2 * k + 1].begin(), reference[2 * k + 1].end());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << c.rate << " frame " << k;
      // Nothing is written past the two decoded frames.
      EXPECT_EQ(out[2 * use], 0xEE);
      VantAdvanceFrame(h.v);
    }
    /* looping on: frame 1 follows the last frame decoded, so it is faded into it */
    std::vector<uint8_t> out(use);
    // After the last frame the reader has wrapped to frame 0.
    ASSERT_EQ(h.v->current_frame, 0u);
    ASSERT_EQ(VantReadTrackSound(h.v, out.data(), use, VANT_TRACK_BIT(1)), use);
    EXPECT_NE(out, reference[0]);
    /* after a jump the frame decodes as a first frame again, not faded into the last one */
    VantGotoFrame(h.v, 3);
    VantGotoFrame(h.v, 1);
    ASSERT_EQ(VantReadTrackSound(h.v, out.data(), use, VANT_TRACK_BIT(1)), use);
    EXPECT_EQ(out, reference[0]);
  }
}

TEST(VantLibrary, Destinations) {
  Movie m;
  m.width = 8;
  m.height = 4;
  Frame f;
  // Two solid runs of colours 1 and 2 fill the 8-by-4 picture.
  f.runs = {Solid(0, 1), Solid(0, 2)};
  f.has_palette = true;
  // Entry 0 is kept, then entries 1 and 2 become full red and full green.
  f.palette = {{PalOp::kKeep, 0}, {PalOp::kNew, 0, 0, 63, 0, 0}, {PalOp::kNew, 0, 0, 0, 63, 0}};
  m.frames.push_back(f);
  const Written w = WriteMovie(m);
  Handle h(VantOpenMemory(w.file.data(), w.file.size(), 0, 0));
  Vant *v = h.v;
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> buffer(64 * 8, 0);
  /* 16-bit 5-6-5: the colours follow the palette */
  ASSERT_EQ(VantSetDestination(v, 0, 0, 16, 4, buffer.data(), VANT_DEST_565), 1);
  ASSERT_NE(v->colour_table, nullptr);
  EXPECT_EQ(VantProcessFrame(v), 0);
  // Pixel 0 has colour 1, red, read as a little-endian 5-6-5 value.
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 0xF800);
  // Bytes 8 and 9 are pixel 4 at two bytes per pixel, coloured 2, green.
  EXPECT_EQ(buffer[8] | buffer[9] << 8, 0x07E0);
  /* refused requests leave no destination */
  EXPECT_EQ(VantSetDestination(v, 1, 0, 16, 4, buffer.data(), VANT_DEST_565), 0);
  EXPECT_EQ(v->dest, nullptr);
  EXPECT_EQ(VantSetDestination(v, 0, 0, 16, 4, buffer.data(), 0x40000000u), 0);
  EXPECT_EQ(VantSetDestination(v, 0, 0, 16, 4, buffer.data(), 2), 0);
  // With no destination attached, processing still returns 0.
  EXPECT_EQ(VantProcessFrame(v), 0);
  /* a null buffer releases it */
  ASSERT_EQ(VantSetDestination(v, 0, 0, 8, 4, buffer.data(), VANT_DEST_BOTTOM_UP), 1);
  // An 8-bit destination needs no colour table, so the 5-6-5 one is freed.
  EXPECT_EQ(v->colour_table, nullptr);
  EXPECT_EQ(VantSetDestination(v, 0, 0, 8, 4, nullptr, 0), 0);
  EXPECT_EQ(v->dest, nullptr);
}

TEST(VantLibrary, LineModeOverride) {
  struct Case {
    uint32_t file_flags, open_flags, height, line, stored;
  } cases[] = {
      {0, 0, 8, 0, 0},
      {2, 0, 16, 2, VANT_OPEN_INTERLACED},
      {4, 0, 16, 4, VANT_OPEN_DOUBLED},
      {6, 0, 8, 0, 0},
      {0, VANT_OPEN_INTERLACED, 16, 2, VANT_OPEN_INTERLACED},
      {2, VANT_OPEN_DOUBLED, 16, 4, VANT_OPEN_DOUBLED},
      {4, VANT_OPEN_PLAIN_ROWS, 8, 0, 0},
  };
  for (const Case &c : cases) {
    Movie m;
    m.flags = c.file_flags;
    Frame f;
    f.runs = {Solid(63, 5)};
    m.frames.push_back(f);
    const Written w = WriteMovie(m);
    Handle h(VantOpenMemory(w.file.data(), w.file.size(), c.open_flags, 0));
    ASSERT_NE(h.v, nullptr);
    // Any line mode doubles the header height from 8 to 16.
    EXPECT_EQ(h.v->header.height, c.height) << c.file_flags << " " << c.open_flags;
    EXPECT_EQ(h.v->header.flags & 6, c.line);
    // Open flags override the file's line mode, and PLAIN_ROWS cancels it.
    EXPECT_EQ(h.v->flags & VANT_OPEN_LINE_MASK, c.stored);
    std::vector<uint8_t> out(8 * 16, 0xEE);
    ASSERT_EQ(VantSetDestination(h.v, 0, 0, 8, c.height, out.data(), 0), 1);
    EXPECT_EQ(VantProcessFrame(h.v), 0);
    const auto fives = std::count(out.begin(), out.end(), 5);
    // Interlaced output fills only every other row, 64 of the 128 bytes; other modes fill 8 times
    // the height.
    EXPECT_EQ(fives, c.line == 2 ? 64 : 8 * long(c.height)) << c.file_flags << " " << c.open_flags;
  }
}

TEST(VantLibrary, InvalidFilesFailTheOpenWithAMessage) {
  struct Case {
    const char *name;
    std::function<void(Movie &)> knob;
    bool opens;
  } cases[] = {
      {"valid", [](Movie &) {}, true},
      {"undersized tree size", [](Movie &m) { m.trees[kType].size = 8; }, false},
      {"missing closing bit", [](Movie &m) { m.trees[kFull].drop_closing_bit = true; }, false},
      {"reuse without an earlier byte tree", [](Movie &m) { m.trees[kMonoMap].write_low = false; }, false},
      {"frame count past the file", [](Movie &m) { m.frame_count = 100000; }, false},
      /* frame-level damage: the open works, the frame says it is damaged */
      {"a chunk past the frame end", [](Movie &m) { m.chunk_past_end = true; }, true},
  };
  // A fixed seed gives the same base movie on every run.
  std::mt19937 rng(4);
  const Movie base = RandomMovie(rng);
  for (const Case &c : cases) {
    Movie m = base;
    // The three trees are forced present and frame 0 gets a sound chunk, so each knob has data to
    // damage.
    m.trees[kMonoMap].present = m.trees[kMonoColour].present = m.trees[kFull].present = true;
    m.frames[0].sound[0] = {1, 2, 3};
    c.knob(m);
    const Written w = WriteMovie(m);
    Handle h(VantOpenMemory(w.file.data(), w.file.size(), 0, 0));
    EXPECT_EQ(h.v != nullptr, c.opens) << c.name;
    if (!h.v) {
      // A refused open must leave a non-empty message.
      EXPECT_STRNE(VantLastError(), "") << c.name;
    }
    if (h.v && m.chunk_past_end) {
      EXPECT_EQ(VantProcessFrame(h.v), VANT_FRAME_DAMAGED);
    }
  }
  EXPECT_EQ(VantOpen("/nonexistent/movie.vrx", 0, 0), nullptr);
  EXPECT_STREQ(VantLastError(), "Couldn't open the Vantor file");
  const std::vector<uint8_t> junk(200, 'x');
  EXPECT_EQ(VantOpenMemory(junk.data(), junk.size(), 0, 0), nullptr);
  EXPECT_STREQ(VantLastError(), "Wasn't a Vantor file");
  // A negative descriptor is refused.
  EXPECT_EQ(VantOpenHandle(-1, 0, 0), nullptr);
}

TEST(VantLibrary, DebugTexts) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("zuvo"));
  // A config file under zuvo/ whose [Vantor] section sets Debug=1.
  WriteFile(dir.file("zuvo/win.ini"), std::vector<uint8_t>({'[', 'V', 'a', 'n', 't', 'o', 'r', ']', '\n', 'D', 'e',
                                                            'b', 'u', 'g', '=', '1', '\n'}));
  const char *old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  // The config directory is pointed at the temporary one, and the old value is saved so it can be
  // restored.
  setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  vant::debug_reset();
  Movie m;
  Frame f;
  f.runs = {Skip(63)};
  m.frames.push_back(f);
  WriteFile(dir.file("m.vrx"), WriteMovie(m).file);
  testing::internal::CaptureStderr();
  Vant *v = VantOpen(dir.file("m.vrx").c_str(), 0, 0);
  // The handle's address is taken before closing, printed as a signed decimal, and it appears in
  // the log.
  const std::string address = std::to_string(int64_t(reinterpret_cast<intptr_t>(v)));
  VantClose(v);
  VantOpen(dir.file("missing.vrx").c_str(), 0, 0);
  const std::string text = testing::internal::GetCapturedStderr();
  // The variable is put back as it was, or removed if it had not been set.
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  vant::debug_reset();
  // Every log line ends in CRLF, and a failed open logs the same message VantLastError gives.
  EXPECT_EQ(text, "VantOpen - file: " + dir.file("m.vrx") + "\r\nVantOpen returned: " + address + "\r\nVantClose: " +
                      address + "\r\nVantOpen - file: " + dir.file("missing.vrx") +
                      "\r\nCouldn't open the Vantor file\r\n");
}

}  // namespace
