/*
 * Builds container images in memory with the test-support writer, opens them from memory, by file
 * name and by descriptor, and checks the resulting ZuvoVideo fields, frame fetching, error texts
 * and read-ahead scheduling. Two pieces of global state link the tests: the decoder settings from
 * ZuvoSettings(), which a setter fills and an open with the matching flag consumes, and the
 * last-error text, which each open overwrites. The Container fixture resets the settings before
 * and after every test so that a value one test leaves unconsumed cannot reach the next. Files
 * written through the fixture are deleted in TearDown.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/zuvo_timer.h"
#include "decoder/zuvo_video.h"
#include "platform/clock/clock.h"
#include "tests/support/zuvo_container_writer.h"

namespace {

std::string TempPath(const std::string &name) {
  // An unset or empty TMPDIR falls back to /tmp, and the process id in the name keeps concurrent
  // runs of the binary from sharing files.
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zuvo_container_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Frames differ through the seed. The i >> 8 term shifts each 256-byte stretch by one, so a long
  // buffer does not repeat with period 256 (7 is odd, so 7i alone cycles every 256 bytes).
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i * 7 + (i >> 8));
  return v;
}

ZuvoFixture OneFrame(char version = 'i') {
  // One frame with a 40-byte Y plane and 20 chroma bytes. VersionsSetFramingFlags relies on these
  // sizes: 40 + 20 = 60 is the Y extent it expects for versions without a Y length word.
  ZuvoFixture f;
  f.version = version;
  ZuvoFixtureFrame fr;
  fr.y = Bytes(40, 1);
  fr.chroma = Bytes(20, 2);
  f.frames.push_back(fr);
  return f;
}

class Container : public ::testing::Test {
 protected:
  // Reset on both sides: a setting left behind by a test that failed before its open would
  // otherwise change the next test's open.
  void SetUp() override { ZuvoSettingsReset(); }
  void TearDown() override {
    for (auto &p : paths_) std::remove(p.c_str());
    ZuvoSettingsReset();
  }
  std::string Write(const std::vector<uint8_t> &image, const std::vector<uint8_t> &prefix = {}) {
    // Numbering by the count of files written so far keeps the names unique within one test.
    // EXPECT rather than ASSERT lets the path come back and be deleted even when the write fails.
    std::string p = TempPath(std::to_string(paths_.size()) + ".zuv");
    EXPECT_TRUE(ZuvoWriteContainerFile(p, image, prefix));
    paths_.push_back(p);
    return p;
  }
  std::vector<std::string> paths_;
};

std::vector<uint8_t> Current(const ZuvoVideo *v) {
  // Copies the record currently delivered, so it can be compared after later fetches move
  // frame_data.
  return std::vector<uint8_t>(v->frame_data, v->frame_data + v->frame_bytes);
}

TEST_F(Container, VersionsSetFramingFlags) {
  struct Case {
    char version;
    uint32_t flags;
  } cases[] = {{'f', 0x18000}, {'g', 0x18000}, {'h', 0x8000}, {'i', 0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> image = ZuvoWriteContainer(OneFrame(c.version));
    /* a caller's 0x8000 never changes how version i records are framed */
    ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0x8000);
    ASSERT_NE(v, nullptr) << c.version << ZuvoGetLastError();
    // The version letter alone decides these framing bits: f and g set 0x18000, h sets 0x8000 and
    // i sets neither, whatever the caller passed.
    EXPECT_EQ(v->flags & 0x18000u, c.flags) << c.version;
    ZuvoFrameParts parts;
    // The walk is told that a Y length word is present unless the open set ZUVO_OPEN_NO_Y_LENGTH,
    // so it frames the record the way the open decided.
    ASSERT_TRUE(ZuvoFrameWalk(v->frame_data, v->frame_bytes, 0, v->header_flags,
                              !(v->flags & ZUVO_OPEN_NO_Y_LENGTH), &parts, nullptr, 0));
    // For version i, the 4-byte length word precedes a 40-byte Y plane. For the other versions
    // there is no length word, so Y starts at 0 and runs over all 40 + 20 = 60 bytes.
    EXPECT_EQ(parts.y_offset, c.version == 'i' ? 4u : 0u);
    EXPECT_EQ(parts.y_bytes, c.version == 'i' ? 40u : 60u);
    ZuvoClose(v);
  }
}

TEST_F(Container, GreyAndAlphaBits) {
  struct Case {
    uint32_t header, open, want_flags;
    bool alpha_planes;
  } cases[] = {
      {0, 0, 0, false},
      {0x20000, 0, 0x20000, false},
      {0, 0x20000, 0x20000, false},
      {0x100000, 0, 0, false},
      {0x100000, 0x100000, 0x100000, true},
      {0, 0x100000, 0, false},
      {0x120000, 0x100000, 0x120000, true},
  };
  // Grey (0x20000) is taken from either the header or the open flags. Alpha (0x100000) needs both,
  // and only then are alpha planes allocated: header 0x100000 with open 0 gives 0 and no planes.
  for (const Case &c : cases) {
    ZuvoFixture f = OneFrame();
    f.flags = c.header;
    f.frames[0].alpha = Bytes(12, 9);
    std::vector<uint8_t> image = ZuvoWriteContainer(f);
    ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), c.open);
    ASSERT_NE(v, nullptr) << ZuvoGetLastError();
    EXPECT_EQ(v->flags & 0x120000u, c.want_flags) << std::hex << c.header << " " << c.open;
    EXPECT_EQ(v->alpha[0] != nullptr, c.alpha_planes);
    ZuvoClose(v);
  }
}

TEST_F(Container, DisplayOptions) {
  struct Case {
    uint32_t header_option, open_option, shown_option, w, h;
  } cases[] = {
      {0, 0, 0, 20, 10}, {1, 0, 1, 20, 20}, {2, 0, 2, 20, 20}, {3, 0, 3, 40, 10},
      {4, 0, 4, 40, 20}, {5, 0, 5, 40, 20}, {6, 0, 6, 20, 10}, {4, 7, 0, 20, 10},
      {4, 3, 3, 40, 10}, {0, 1, 1, 20, 20}, {7, 0, 0, 20, 10},
  };
  // The option sits in the top four bits. A nonzero open option replaces the header's, and 7 turns
  // it off: header 4 with open 7 shows option 0 at the coded 20 x 10. Options 1, 2, 4 and 5 double
  // the shown height and 3, 4 and 5 double the width, while the coded size never changes.
  for (const Case &c : cases) {
    ZuvoFixture f = OneFrame();
    f.width = 20;
    f.height = 10;
    f.flags = c.header_option << 28;
    std::vector<uint8_t> image = ZuvoWriteContainer(f);
    ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), c.open_option << 28);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags >> 28, c.shown_option) << c.header_option << "/" << c.open_option;
    EXPECT_EQ(v->width, c.w);
    EXPECT_EQ(v->height, c.h);
    EXPECT_EQ(v->coded_width, 20u);
    EXPECT_EQ(v->coded_height, 10u);
    ZuvoClose(v);
  }
}

TEST_F(Container, PlaneAndChangeMapSizes) {
  struct Case {
    uint32_t w, h, cw, ch, pitch, lh, map_pitch, map_size;
  } cases[] = {
      {1, 1, 8, 8, 16, 16, 1, 1},
      {16, 16, 8, 8, 16, 16, 1, 1},
      {17, 9, 16, 8, 32, 16, 2, 2},
      {224, 252, 112, 128, 224, 256, 14, 224},
      {33, 47, 24, 24, 48, 48, 3, 9},
  };
  // Luma is padded to multiples of 16, chroma is half the padded luma size, and the change map has
  // one cell per 16 x 16 luma block. For example, 33 x 47 gives pitch and height 48, chroma 24 x
  // 24 and a 3 x 3 map of 9 cells with threshold 9 / 4 = 2.
  for (const Case &c : cases) {
    ZuvoFixture f = OneFrame();
    f.width = c.w;
    f.height = c.h;
    // A second, non-key frame makes the open keep two separate plane sets, unlike
    // AllKeyFramesShareOnePlaneSet.
    f.frames.push_back(f.frames[0]);
    f.frames[1].key = false;
    std::vector<uint8_t> image = ZuvoWriteContainer(f);
    ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
    ASSERT_NE(v, nullptr) << ZuvoGetLastError();
    EXPECT_EQ(v->chroma_width, c.cw) << c.w;
    EXPECT_EQ(v->chroma_height, c.ch) << c.h;
    EXPECT_EQ(v->luma_pitch, c.pitch);
    EXPECT_EQ(v->luma_height, c.lh);
    EXPECT_EQ(v->change_pitch, c.map_pitch);
    EXPECT_EQ(v->change_size, c.map_size);
    EXPECT_EQ(v->unchanged_threshold, c.map_size / 4);
    // One zero byte past the last cell is expected to exist and to be zero.
    EXPECT_EQ(v->change_map[v->change_size], 0);
    EXPECT_NE(v->planes[1], v->planes[0]);
    /* both plane sets start black, never as leftover memory */
    size_t set = size_t(c.pitch) * c.lh + 2 * size_t(c.cw) * c.ch;
    // One set is the luma plane plus two chroma planes: for 17 x 9 that is 32 * 16 + 2 * 16 * 8 =
    // 768 bytes.
    for (int s = 0; s < 2; s++)
      for (size_t i = 0; i < set; i++) ASSERT_EQ(v->planes[s][i], 0) << s << " " << i;
    for (int i = 0; i < ZUVO_WORK_BUFFERS; i++) EXPECT_NE(v->work[i], nullptr);
    ZuvoClose(v);
  }
}

TEST_F(Container, AllKeyFramesShareOnePlaneSet) {
  ZuvoFixture f = OneFrame();
  f.flags = 0x100000;
  f.frames.push_back(f.frames[0]);
  std::vector<uint8_t> image = ZuvoWriteContainer(f);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_ALPHA);
  ASSERT_NE(v, nullptr);
  // Opening already delivers frame 1, so current_frame is 1 before any fetch.
  EXPECT_EQ(v->current_frame, 1u);
  // With every frame a key frame, only one plane set is allocated, and the alpha planes are shared
  // the same way.
  EXPECT_EQ(v->planes[1], v->planes[0]);
  EXPECT_EQ(v->alpha[1], v->alpha[0]);
  EXPECT_NE(v->alpha[0], nullptr);
  ZuvoClose(v);
}

/* Index of n + 1 entries with the given record sizes starting at offset 100. */
std::vector<uint8_t> Index(const std::vector<uint32_t> &sizes, bool key = false) {
  std::vector<uint8_t> out;
  // Offsets start at 100, and bit 0 of each entry carries the key flag, so record offsets are even
  // here whenever the sizes are.
  uint32_t at = 100;
  auto put = [&out](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
  };
  for (uint32_t s : sizes) {
    put(at | (key ? 1u : 0u));
    at += s;
  }
  // The closing entry lets record i's size be entry i + 1 minus entry i, which is why n sizes give
  // n + 1 words.
  put(at);
  return out;
}

TEST(PeakDataRate, Windows) {
  struct Case {
    std::vector<uint32_t> sizes;
    uint32_t w, peak, first;
  } cases[] = {
      {{10, 10, 50, 10, 10}, 2, 60, 1},           /* windows 0..2: 20, 60, 60: first on ties */
      {{10, 10, 50, 10, 10, 50}, 1, 50, 2},
      {{10, 20, 30}, 3, 60, 0},                   /* n <= w: the whole movie scaled to w frames */
      {{10, 20, 30}, 5, 100, 0},
      {{0, 0, 0, 8}, 2, 4, 0},                    /* every window empty: the whole-movie rule */
      {{0, 0, 0, 0}, 2, 0, 0},
  };
  // The cases show how windows are chosen. Windows of w records start at 0 through n - w - 1, and
  // the earliest of equal sums wins. When n <= w, or every window sums to 0, the rate is total * w
  // / n: {0, 0, 0, 8} with w = 2 has windows summing to 0 and 0, so 8 * 2 / 4 = 4.
  for (const Case &c : cases) {
    std::vector<uint8_t> index = Index(c.sizes);
    uint32_t first = 99, all_key = 9;
    EXPECT_EQ(ZuvoPeakDataRate(index.data(), uint32_t(c.sizes.size()), c.w, &first, &all_key), c.peak);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(all_key, 0u);
  }
  // Both entries carry the key bit, so all_key reports 1. A null first pointer is accepted when
  // only all_key is wanted.
  std::vector<uint8_t> keys = Index({4, 4}, true);
  uint32_t all_key = 0;
  ZuvoPeakDataRate(keys.data(), 2, 1, nullptr, &all_key);
  EXPECT_EQ(all_key, 1u);
}

TEST_F(Container, PeakWindowIsAboutOneSecond) {
  ZuvoFixture f;
  f.rate_num = 30000;
  f.rate_den = 1001; /* R = 30 */
  // Frames 40 to 69 hold 400 Y bytes and the rest 16, so the thirty-frame window starting at 40 is
  // the busiest.
  for (int i = 0; i < 90; i++) {
    ZuvoFixtureFrame fr;
    fr.y = Bytes(i >= 40 && i < 70 ? 400 : 16, uint8_t(i));
    f.frames.push_back(fr);
  }
  std::vector<uint8_t> image = ZuvoWriteContainer(f);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->stats_length, 30u);
  EXPECT_EQ(v->peak_first, 40u);
  // Each of those records is its 4-byte Y length word plus 400 bytes, and the window of 30 records
  // sums to 30 * 404.
  EXPECT_EQ(v->peak_rate, 30u * (404 + 0));
  ZuvoClose(v);
}

/* A movie of 40 frames between 1 and 40 KB, at 2 frames per second. */
ZuvoFixture RingMovie() {
  // Two frames per second make the peak window two records. Sizes run from 1000 to 40999 bytes,
  // scattered by the 7919 multiplier, with a key frame every tenth frame.
  ZuvoFixture f;
  f.rate_num = 2;
  f.rate_den = 1;
  f.tracks = {{0x10000000u | 22050, 0}, {0x80000000u | 11025, 7}};
  for (int i = 0; i < 40; i++) {
    ZuvoFixtureFrame fr;
    fr.key = i % 10 == 0;
    size_t big = (i * 7919) % 40000 + 1000;
    fr.y = Bytes(big, uint8_t(i));
    fr.chroma = Bytes(big / 3, uint8_t(i + 100));
    // Track 0 gets an empty packet on every third frame, so the walk must handle zero-length
    // packets, while track 1 always carries 12 bytes.
    if (i % 3) fr.packets.push_back({uint32_t(100 + i), Bytes(20 + i, uint8_t(i))});
    else fr.packets.push_back({});
    fr.packets.push_back({uint32_t(7 * i + 1), Bytes(12, uint8_t(i))});
    f.frames.push_back(fr);
  }
  return f;
}

TEST_F(Container, RingSizingAndPreloadThreshold) {
  ZuvoFixture f = RingMovie();
  std::vector<uint8_t> image = ZuvoWriteContainer(f);
  std::string path = Write(image);
  const uint64_t size_minus_8 = image.size() - 8;
  /* the peak decides the ring: whole 16 KB blocks of the busiest second */
  ZuvoVideo *v = ZuvoOpen(path.c_str(), 0);
  ASSERT_NE(v, nullptr) << ZuvoGetLastError();
  // The ring is the peak rate rounded up to whole blocks: at least peak_rate and less than one
  // block more.
  EXPECT_EQ(v->ring_size % ZUVO_RING_BLOCK, 0u);
  EXPECT_GE(v->ring_size, v->peak_rate);
  EXPECT_LT(v->ring_size, v->peak_rate + ZUVO_RING_BLOCK);
  EXPECT_EQ(v->reader.capacity, v->ring_size);
  EXPECT_EQ(v->preloaded, nullptr);
  EXPECT_EQ(v->flags & ZUVO_OPEN_PRELOAD, 0u);
  /* filled before returning: full ring, or as much of the file as whole blocks allow */
  EXPECT_GT(v->reader.buffered, 0u);
  EXPECT_EQ(v->reader.buffered % ZUVO_RING_BLOCK, 0u);
  ZuvoClose(v);

  /* the read buffer size setting: preload exactly when the rounded ring reaches 9/10 */
  uint32_t threshold_blocks = uint32_t((size_minus_8 * 9 + 10 * ZUVO_RING_BLOCK - 1) / (10 * ZUVO_RING_BLOCK));
  struct Case {
    uint32_t setting;
    bool preload;
  } cases[] = {
      {(threshold_blocks - 1) * ZUVO_RING_BLOCK, false},
      {(threshold_blocks - 2) * ZUVO_RING_BLOCK + 1, false},
      {(threshold_blocks - 1) * ZUVO_RING_BLOCK + 1, true},
      {threshold_blocks * ZUVO_RING_BLOCK, true},
  };
  for (const Case &c : cases) {
    ZuvoSetReadBufferSize(int32_t(c.setting));
    v = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE);
    ASSERT_NE(v, nullptr);
    // The open consumed the setting, leaving -1, so each case sets it again before opening.
    EXPECT_EQ(ZuvoSettings()->buffer_size, -1);
    EXPECT_EQ((v->flags & ZUVO_OPEN_PRELOAD) != 0, c.preload) << c.setting;
    EXPECT_EQ(v->preloaded != nullptr, c.preload);
    if (c.preload) {
      EXPECT_EQ(v->reader.fd, -1); /* the file is closed at once */
      EXPECT_EQ(v->reader.read_frame_ms, 0u);
    } else {
      // Without preloading, the ring takes the setting rounded up to whole blocks rather than the
      // peak-based size.
      EXPECT_EQ(v->ring_size, (c.setting + ZUVO_RING_BLOCK - 1) / ZUVO_RING_BLOCK * ZUVO_RING_BLOCK);
    }
    EXPECT_EQ(Current(v), ZuvoFixtureRecord(image, 2, 1));
    ZuvoClose(v);
  }
  /* 0x2000 preloads whatever the ring would be */
  v = ZuvoOpen(path.c_str(), ZUVO_OPEN_PRELOAD);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->preloaded, nullptr);
  ZuvoClose(v);
}

/* Reads every frame in order, then in a scattered order, comparing with the image. */
void CheckFrames(ZuvoVideo *v, const std::vector<uint8_t> &image, const char *what) {
  // The frame count of 40 is specific to RingMovie.
  ASSERT_NE(v, nullptr) << what << ": " << ZuvoGetLastError();
  ASSERT_EQ(v->frame_count, 40u);
  EXPECT_EQ(v->current_frame, 1u);
  EXPECT_EQ(Current(v), ZuvoFixtureRecord(image, 2, 1)) << what;
  for (uint32_t k = 2; k <= 40; k++) {
    ZuvoFetchNextFrame(v);
    ASSERT_EQ(v->current_frame, k);
    ASSERT_EQ(Current(v), ZuvoFixtureRecord(image, 2, k)) << what << " frame " << k;
    if (k % 4 == 0 && v->reader.IdleFill) v->reader.IdleFill(&v->reader);
  }
  // Fetching past frame 40 wraps to frame 1 while last_fetched still records 40.
  ZuvoFetchNextFrame(v);
  EXPECT_EQ(v->current_frame, 1u);
  EXPECT_EQ(v->last_fetched, 40u);
  // The order repeats frame 3, goes backwards and ends with 0, which the loop expects to deliver
  // frame 1.
  const uint32_t order[] = {7, 8, 3, 3, 39, 40, 1, 20, 22, 21, 0};
  for (uint32_t k : order) {
    ZuvoFetchFrameData(v, k);
    uint32_t want = k ? k : 1;
    ASSERT_EQ(v->current_frame, want);
    ASSERT_EQ(Current(v), ZuvoFixtureRecord(image, 2, want)) << what << " seek " << k;
    // IdleFill is called only where the reader provides one. The fills between seeks exercise
    // refills interleaved with jumps.
    for (int i = 0; i < 3 && v->reader.IdleFill; i++) v->reader.IdleFill(&v->reader);
  }
  EXPECT_EQ(v->reader.read_error, 0u);
  ZuvoClose(v);
}

TEST_F(Container, SameFramesByNameDescriptorAndMemory) {
  ZuvoFixture f = RingMovie();
  std::vector<uint8_t> image = ZuvoWriteContainer(f);
  std::string path = Write(image);
  std::vector<uint8_t> prefix = Bytes(1001, 0xEE);
  std::string prefixed = Write(image, prefix);
  // Two ring sizes, one and three blocks, each with and without the initial fill, over name and
  // descriptor opens.
  for (uint32_t ring : {16384u, 49152u}) {
    for (uint32_t extra : {0u, uint32_t(ZUVO_OPEN_NO_FILL)}) {
      ZuvoSetReadBufferSize(int32_t(ring));
      ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE | extra);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->preloaded, nullptr);
      CheckFrames(v, image, "name");

      int fd = open(prefixed.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      // The descriptor is positioned after the 1001 prefix bytes, and the open must take that
      // position as the file's start, as base_offset shows.
      ASSERT_EQ(lseek(fd, 1001, SEEK_SET), 1001);
      ZuvoSetReadBufferSize(int32_t(ring));
      v = ZuvoOpenHandle(fd, ZUVO_OPEN_BUFFER_SIZE | extra);
      ASSERT_NE(v, nullptr) << ZuvoGetLastError();
      EXPECT_EQ(v->reader.base_offset, 1001u);
      CheckFrames(v, image, "descriptor");
      /* the caller's descriptor stays open */
      EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
      close(fd);
    }
  }
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_PRELOAD);
  CheckFrames(v, image, "preloaded");
  v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  /* used in place, not copied */
  EXPECT_EQ(v->frame_data, image.data() + (ZuvoLoad32(image.data() + 44 + 24) & ~1u));
  CheckFrames(v, image, "memory");
}

TEST_F(Container, BackgroundFillAlongsideFetches) {
  std::vector<uint8_t> image = ZuvoWriteContainer(RingMovie());
  std::string path = Write(image);
  // A three-block ring against records up to about 41 KB forces the fill to wrap repeatedly during
  // each pass.
  ZuvoSetReadBufferSize(3 * ZUVO_RING_BLOCK);
  /* No I/O service thread: this test's own thread plays its part. */
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE | ZUVO_OPEN_NO_FILL | ZUVO_OPEN_NO_IO_THREAD);
  ASSERT_NE(v, nullptr);
  // With ZUVO_OPEN_NO_IO_THREAD the test creates the task mutex itself and destroys it before
  // ZuvoClose.
  ASSERT_TRUE(ServiceTaskMutexCreate(&v->reader.task));
  std::atomic<bool> stop{false};
  std::atomic<int> fills{0};
  std::thread io([&] {
    while (!stop.load()) {
      // Mirrors a scheduler: the fill runs only while the read-ahead priority is above 0x80000000,
      // and otherwise the thread yields to the fetching thread.
      if (ZuvoReadAheadPriority(&v->reader.task, 1) > 0x80000000u) {
        if (v->reader.IdleFill(&v->reader) > 0) fills++;
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (int pass = 0; pass < 3; pass++) {
    for (uint32_t k = 1; k <= 40; k++) {
      ZuvoFetchFrameData(v, k);
      ASSERT_EQ(Current(v), ZuvoFixtureRecord(image, 2, k)) << "pass " << pass << " frame " << k;
    }
  }
  stop = true;
  io.join();
  EXPECT_EQ(v->reader.read_error, 0u);
  ServiceTaskMutexDestroy(&v->reader.task);
  ZuvoClose(v);
}

TEST_F(Container, FileCutShortWhilePlayingSetsTheErrorFlag) {
  std::vector<uint8_t> image = ZuvoWriteContainer(RingMovie());
  std::string path = Write(image);
  ZuvoSetReadBufferSize(2 * ZUVO_RING_BLOCK);
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE);
  ASSERT_NE(v, nullptr);
  // The file is halved after the open has already buffered its start, so the failure surfaces
  // during playback rather than at open.
  ASSERT_EQ(truncate(path.c_str(), off_t(image.size() / 2)), 0);
  for (uint32_t k = 2; k <= 40; k++) ZuvoFetchNextFrame(v);
  EXPECT_EQ(v->reader.read_error, 1u);
  // Fetching keeps advancing the frame number even though the reads fail.
  EXPECT_EQ(v->current_frame, 40u);
  /* nothing is delivered any more: the record reads as zeroes, never as stale bytes */
  for (uint32_t i = 0; i < v->frame_bytes + ZUVO_FRAME_PAD; i++) ASSERT_EQ(v->frame_data[i], 0) << i;
  // After a read error, idle fills do no further work and return 0.
  EXPECT_EQ(v->reader.IdleFill(&v->reader), 0);
  ZuvoClose(v);
}

/* A file cut short behind its index opens with the frames whose records it holds whole, by
 * name, from a descriptor and from memory, and says so once; a cut inside the header, the
 * index or the first record still fails. */
TEST_F(Container, FileCutShortOpensWithItsWholeFrames) {
  // Cuts land at chosen offsets. A file keeps frame k only if it holds the whole of record k, so a
  // cut one byte short of entry(17) keeps 16 frames.
  const std::vector<uint8_t> image = ZuvoWriteContainer(RingMovie());
  ZuvoFileHeader h;
  ZuvoHeaderLoad(&h, image.data());
  uint64_t index_at = ZuvoIndexOffset(h.track_count);
  // entry(i) is record i's start offset without the key bit, so record k spans entry(k - 1) to
  // entry(k).
  auto entry = [&](uint32_t i) { return ZUVO_INDEX_OFFSET(ZuvoLoad32(&image[index_at + 4 * i])); };
  struct Case {
    const char *what;
    uint64_t size;
    uint32_t frames; /* 0: the open fails, with "Error reading Zuvo header." unless inside the header */
  } cases[] = {
      {"inside the header", 30, 0},
      {"inside the index", index_at + 20, 0},
      {"at the first record", entry(0), 0},
      {"inside the first record", entry(0) + 100, 0},
      {"behind the first record", entry(1), 1},
      {"one byte short of frame 17", entry(17) - 1, 16},
      {"behind frame 17", entry(17), 17},
      {"one byte short of the end", image.size() - 1, 39},
      {"whole", image.size(), 40},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + c.size);
    std::string path = Write(cut);
    int fd = open(path.c_str(), O_RDONLY);
    // All three opens run before any check, so the error text read after the loop is the
    // descriptor open's. The test closes its own descriptor afterwards.
    ZuvoVideo *opened[3] = {ZuvoOpenMemory(cut.data(), cut.size(), 0), ZuvoOpen(path.c_str(), 0),
                            ZuvoOpenHandle(fd, ZUVO_OPEN_NO_IO_THREAD)};
    for (int how = 0; how < 3; how++) {
      ZuvoVideo *v = opened[how];
      SCOPED_TRACE(std::string(c.what) + (how == 0 ? " (memory)" : how == 1 ? " (name)" : " (descriptor)"));
      if (c.frames == 0) {
        EXPECT_EQ(v, nullptr);
        continue;
      }
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->frame_count, c.frames);
      for (uint32_t k = 1; k <= c.frames; k++) {
        ZuvoFetchFrameData(v, k);
        ASSERT_EQ(Current(v), std::vector<uint8_t>(image.begin() + entry(k - 1), image.begin() + entry(k))) << k;
      }
      EXPECT_EQ(v->reader.read_error, 0u);
      ZuvoClose(v);
    }
    close(fd);
    /* The last open's text: the failure, or the cut (nothing for a whole file). */
    std::string said = ZuvoGetLastError();
    if (c.frames == 0)
      EXPECT_EQ(said, c.size < ZUVO_HEADER_BYTES ? "Not a Zuvo file." : "Error reading Zuvo header.") << c.what;
    else if (c.frames < 40)
      EXPECT_EQ(said, "The file is cut short: it holds only the first " + std::to_string(c.frames) +
                          " of its 40 frames.")
          << c.what;
    else
      EXPECT_EQ(said, "") << c.what;
  }
  /* A size word past the end of a file that holds every record costs no frame. */
  std::vector<uint8_t> longer = ZuvoWriteContainer(OneFrame());
  // The logo layout shows the word at 4 holds the file size minus 8. Claiming far more data must
  // cost no frame when every record is present.
  ZuvoStore32(longer.data() + 4, 0x7FFFFFF0);
  ZuvoVideo *v = ZuvoOpenMemory(longer.data(), longer.size(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame_count, 1u);
  EXPECT_STREQ(ZuvoGetLastError(), "");
  ZuvoClose(v);
}

TEST_F(Container, TrackArraysAndSelection) {
  ZuvoFixture f = OneFrame();
  f.tracks = {{0x10000000u | 22050, 3}, {0x80000000u | 11025, 5}, {0x40000000u | 8000, 5}};
  f.frames[0].packets = {{}, {64, Bytes(10, 1)}, {}};
  std::vector<uint8_t> image = ZuvoWriteContainer(f);
  // The word at 48, the second of three track words, reads 64, the value later reported as track
  // 1's largest.
  EXPECT_EQ(ZuvoLoad32(image.data() + 48), 64u);

  const uint32_t ids[] = {5, 9, 5, 3};
  // Four ids are stored. Id 9 matches no track, and both 5s resolve to track 1, the first track
  // with id 5.
  EXPECT_EQ(ZuvoSelectSoundTracks(4, ids), 4u);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_SELECT_TRACKS);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->listed_tracks, 3u); /* id 9 dropped, id 5 twice gives the same track */
  EXPECT_EQ(v->open_tracks[0], 1u);
  EXPECT_EQ(v->open_tracks[1], 1u);
  EXPECT_EQ(v->open_tracks[2], 0u);
  EXPECT_EQ(ZuvoTrackFormat(v, 2), 0x40000000u | 8000);
  EXPECT_EQ(ZuvoTrackLargest(v, 1), 64u);
  /* no sound output: plays silently */
  EXPECT_EQ(v->open_track_count, 0u);
  EXPECT_EQ(v->sound_on, 0u);
  EXPECT_EQ(ZuvoSettings()->track_count, 1u);
  EXPECT_EQ(ZuvoSettings()->track_ids[0], 0u);
  ZuvoFrameParts parts;
  uint32_t packets[6];
  // Three tracks put packet words before the planes. With track 1's ten-byte packet, the expected
  // values place the planes at offset 28 of the record.
  ASSERT_TRUE(ZuvoFrameWalk(v->frame_data, v->frame_bytes, 3, v->header_flags, 1, &parts, packets, 3));
  EXPECT_EQ(packets[0], 0u);
  EXPECT_EQ(packets[1], 4u);
  EXPECT_EQ(packets[2], 4u);
  EXPECT_EQ(packets[3], 4u + 4 + 12);
  EXPECT_EQ(packets[4], 24u);
  EXPECT_EQ(parts.plane_offset, 28u);
  ZuvoClose(v);

  /* without 0x4000 the selection is reset first and track id 0 is wanted */
  const uint32_t many[12] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  // Twelve ids are offered but only 8 are kept.
  EXPECT_EQ(ZuvoSelectSoundTracks(12, many), 8u);
  v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  // Without ZUVO_OPEN_SELECT_TRACKS the selection is replaced by id 0, which no track has here, so
  // nothing is listed.
  EXPECT_EQ(v->listed_tracks, 0u);
  ZuvoClose(v);

  /* a track with id 0: listed by default, not when an empty selection is used */
  f.tracks[2].id = 0;
  image = ZuvoWriteContainer(f);
  struct Case {
    bool select_none;
    uint32_t flags, listed;
  } cases[] = {{false, 0, 1}, {true, 0, 1}, {true, ZUVO_OPEN_SELECT_TRACKS, 0}, {false, ZUVO_OPEN_SELECT_TRACKS, 1}};
  // Order matters: the third case consumes the empty selection, so the fourth sees the reset
  // selection {0} and lists track 2 again.
  for (const Case &c : cases) {
    if (c.select_none) {
      EXPECT_EQ(ZuvoSelectSoundTracks(0, nullptr), 0u);
    }
    v = ZuvoOpenMemory(image.data(), image.size(), c.flags);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->listed_tracks, c.listed) << c.select_none << " " << c.flags;
    if (c.listed) {
      EXPECT_EQ(v->open_tracks[0], 2u);
    }
    ZuvoClose(v);
  }
}

TEST_F(Container, FrameWalkRejectsDamage) {
  struct Case {
    std::vector<uint32_t> words;
    uint32_t tracks, flags;
    int ok;
  } cases[] = {
      {{0, 8, 0, 0}, 1, 0, 1},
      {{2, 0}, 1, 0, 0},                 /* P too small for its D word */
      {{100, 0}, 1, 0, 0},               /* P past the record */
      {{0, 8, 0, 4}, 1, 0x100000, 1},    /* alpha section of one word, then an empty Y plane */
      {{0, 3, 0}, 1, 0x100000, 0},       /* A shorter than itself */
      {{0, 4, 4}, 1, 0x100000, 1},
      {{0, 4, 9}, 1, 0x100000, 0},       /* Y length past the record */
      {{0}, 2, 0, 0},                    /* second packet word missing */
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> rec(c.words.size() * 4);
    for (size_t i = 0; i < c.words.size(); i++) ZuvoStore32(rec.data() + 4 * i, c.words[i]);
    // The record is built from 32-bit words stored with ZuvoStore32. Only the accept or reject
    // result is checked, with no outputs requested.
    EXPECT_EQ(ZuvoFrameWalk(rec.data(), uint32_t(rec.size()), c.tracks, c.flags, 1, nullptr, nullptr, 0), c.ok)
        << c.words.size() << " words, first " << c.words[0];
  }
}

/* A reader whose open fails, with or without a text of its own. */
int FailingReader(ZuvoReader *, const char *name, int, uint32_t) {
  // Returning 0 fails the open. Only the name "texted" supplies a text of its own, so the other
  // case shows the default text.
  if (name && strcmp(name, "texted") == 0) ZuvoSetLastError("Reader said no.");
  return 0;
}
int reader_calls = 0;
int CountingReader(ZuvoReader *r, const char *name, int fd, uint32_t flags) {
  // Counts calls, then delegates to the real file reader so the open can still succeed.
  reader_calls++;
  return ZuvoFileReaderOpen(r, name, fd, flags);
}

TEST_F(Container, SettingsConsumedAndReset) {
  std::vector<uint8_t> image = ZuvoWriteContainer(OneFrame());
  std::string path = Write(image);
  ZuvoDecoderSettings *s = ZuvoSettings();

  /* frame-rate override: used and reset with 0x1000 only */
  ZuvoOverrideFrameRate(25, 2);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  // Without ZUVO_OPEN_RATE_OVERRIDE the file's rate of 10 is used and the override stays pending.
  EXPECT_EQ(v->rate_num, 10u);
  EXPECT_EQ(s->rate_num, 25);
  ZuvoClose(v);
  v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_RATE_OVERRIDE);
  EXPECT_EQ(v->rate_num, 25u);
  EXPECT_EQ(v->rate_den, 2u);
  EXPECT_EQ(v->file_rate_num, 10u);
  // 2000 * 2 / 25 = 160 ms, twice the 80 ms frame time at 25/2 frames per second.
  EXPECT_EQ(v->late_tolerance, 2000u * 2 / 25);
  EXPECT_EQ(s->rate_num, -1);
  ZuvoClose(v);

  /* read speed and buffer size: consumed only by opens that ask */
  ZuvoSetSimulatedReadSpeed(1 << 30);
  ZuvoSetReadBufferSize(1 << 20);
  v = ZuvoOpen(path.c_str(), 0);
  EXPECT_EQ(v->reader.speed, 0u);
  EXPECT_EQ(s->read_speed, 1 << 30);
  EXPECT_EQ(s->buffer_size, 1 << 20);
  ZuvoClose(v);
  v = ZuvoOpen(path.c_str(), ZUVO_OPEN_READ_SPEED | ZUVO_OPEN_BUFFER_SIZE);
  EXPECT_EQ(v->reader.speed, uint32_t(1 << 30));
  EXPECT_EQ(s->read_speed, -1);
  EXPECT_EQ(s->buffer_size, -1);
  ZuvoClose(v);

  /* reader-open function: used with 0x2000000, reset by every open not from memory */
  reader_calls = 0;
  ZuvoSetReaderOpen(CountingReader);
  // A memory open neither calls nor clears the reader-open function.
  v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_READER_FN);
  EXPECT_EQ(s->reader_open, CountingReader);
  ZuvoClose(v);
  v = ZuvoOpen(path.c_str(), ZUVO_OPEN_READER_FN);
  EXPECT_EQ(reader_calls, 1);
  EXPECT_EQ(s->reader_open, nullptr);
  ZuvoClose(v);
  ZuvoSetReaderOpen(CountingReader);
  // An open from a file without the flag still clears the function, and does so without calling
  // it.
  v = ZuvoOpen(path.c_str(), 0);
  EXPECT_EQ(reader_calls, 1);
  EXPECT_EQ(s->reader_open, nullptr);
  ZuvoClose(v);

  /* a failed open leaves settings consumed as far as it got */
  ZuvoOverrideFrameRate(5, 1);
  std::vector<uint8_t> bad = image;
  // Zero frames fails the open before the rate override is taken, so the override is still
  // pending.
  ZuvoStore32(bad.data() + 8, 0);
  EXPECT_EQ(ZuvoOpenMemory(bad.data(), bad.size(), ZUVO_OPEN_RATE_OVERRIDE), nullptr);
  EXPECT_EQ(s->rate_num, 5);
}

TEST_F(Container, FailureTexts) {
  const std::vector<uint8_t> good = ZuvoWriteContainer(OneFrame());
  struct Case {
    const char *what;
    uint32_t offset, value; /* word to overwrite; offset 0xFFFF = truncate to value bytes */
    const char *text;
  } cases[] = {
      {"signature", 0, 0x6A56555A, "Not a Zuvo file."},
      {"older version", 0, 0x6556555A, "Not a Zuvo file."},
      {"short header", 0xFFFF, 40, "Not a Zuvo file."},
      {"no frames", 8, 0, "The file doesn't contain any compressed frames yet."},
      {"frames above the index", 8, 2, "Not a Zuvo file."},
      {"width 0", 20, 0, "Not a Zuvo file."},
      {"huge picture", 20, 30000, "Not a Zuvo file."},
      {"zero denominator", 32, 0, "Not a Zuvo file."},
      {"index past the end", 16, 0x10000000, "Error reading Zuvo header."},
      {"tracks past the end", 40, 0x01000000, "Error reading Zuvo header."},
      {"truncated index", 0xFFFF, 46, "Error reading Zuvo header."},
      {"record larger than largest", 12, 8, "Error reading Zuvo header."},
      {"entry before the index", 44, 4, "Error reading Zuvo header."},
      {"index runs backwards", 48, 48, "Error reading Zuvo header."},
      {"record past the end", 48, 0x1000, "Error reading Zuvo header."},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = good;
    // Each damage is checked through both the memory and the file route, which must give the same
    // text.
    if (c.offset == 0xFFFF)
      bad.resize(c.value);
    else
      ZuvoStore32(bad.data() + c.offset, c.value);
    EXPECT_EQ(ZuvoOpenMemory(bad.data(), bad.size(), 0), nullptr) << c.what;
    EXPECT_STREQ(ZuvoGetLastError(), c.text) << c.what;
    std::string path = Write(bad);
    EXPECT_EQ(ZuvoOpen(path.c_str(), 0), nullptr) << c.what;
    EXPECT_STREQ(ZuvoGetLastError(), c.text) << c.what << " (file)";
  }
  EXPECT_EQ(ZuvoOpen(TempPath("missing.zuv").c_str(), 0), nullptr);
  EXPECT_STREQ(ZuvoGetLastError(), "Error opening file.");
  EXPECT_EQ(ZuvoOpenHandle(-1, 0), nullptr);
  EXPECT_STREQ(ZuvoGetLastError(), "Error opening file.");
  /* Names that are not regular files and descriptors that cannot seek are refused at once,
   * before anything is read (a FIFO without a writer would block, a device read endlessly). */
  std::string fifo = TempPath("fifo.zuv"), folder = TempPath("folder.zuv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string &name : {fifo, folder, std::string("/dev/zero")}) {
    EXPECT_EQ(ZuvoOpen(name.c_str(), 0), nullptr) << name;
    EXPECT_STREQ(ZuvoGetLastError(), "Error opening file.") << name;
  }
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // The pipe holds a complete image, so the refusal comes from the descriptor not being able to
  // seek, not from missing data.
  ASSERT_EQ(write(pipe_ends[1], good.data(), good.size()), ssize_t(good.size()));
  EXPECT_EQ(ZuvoOpenHandle(pipe_ends[0], 0), nullptr);
  EXPECT_STREQ(ZuvoGetLastError(), "Error opening file.");
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  std::remove(fifo.c_str());
  rmdir(folder.c_str());
  ZuvoSetReaderOpen(FailingReader);
  EXPECT_EQ(ZuvoOpen("texted", ZUVO_OPEN_READER_FN), nullptr);
  EXPECT_STREQ(ZuvoGetLastError(), "Reader said no.");
  // The failed open consumed the function, so it must be set again.
  ZuvoSetReaderOpen(FailingReader);
  EXPECT_EQ(ZuvoOpen("plain", ZUVO_OPEN_READER_FN), nullptr);
  EXPECT_STREQ(ZuvoGetLastError(), "Error opening file.");
  /* success empties the text; close ignores null */
  ZuvoVideo *v = ZuvoOpenMemory(good.data(), good.size(), 0);
  EXPECT_STREQ(ZuvoGetLastError(), "");
  ZuvoClose(v);
  ZuvoClose(nullptr);
  std::string longtext(400, 'x');
  ZuvoSetLastError(longtext.c_str());
  // Longer texts are cut to 255 characters.
  EXPECT_EQ(strlen(ZuvoGetLastError()), 255u);
}

TEST_F(Container, FormatEdgeCases) {
  /* the built-in logo's shape: one key frame, 224 x 252, no sound or alpha */
  ZuvoFixture logo;
  logo.width = 224;
  logo.height = 252;
  ZuvoFixtureFrame fr;
  fr.y = Bytes(14792, 3);
  logo.frames.push_back(fr);
  std::vector<uint8_t> image = ZuvoWriteContainer(logo);
  // 44 header bytes + two 4-byte index words + a record of 4 + 14792 bytes = 14848.
  ASSERT_EQ(image.size(), 14848u);
  EXPECT_EQ(ZuvoLoad32(image.data() + 4), 14840u);
  EXPECT_EQ(ZuvoLoad32(image.data() + 12), 14796u);
  // The first record starts at 52 and is marked key, giving 53. The closing word at 48 equals the
  // file size.
  EXPECT_EQ(ZuvoLoad32(image.data() + 44), 53u);
  EXPECT_EQ(ZuvoLoad32(image.data() + 48), 14848u);

  /* an index with room for more frames plays the frames written */
  ZuvoFixture f = OneFrame();
  f.frames.push_back(f.frames[0]);
  f.frames.push_back(f.frames[0]);
  // Ten index slots hold three frames, and only the frames written are played.
  f.index_size = 10;
  image = ZuvoWriteContainer(f);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame_count, 3u);
  EXPECT_EQ(v->index_size, 10u);
  ZuvoFetchFrameData(v, 3);
  ZuvoFetchNextFrame(v);
  // Fetching past the last written frame wraps to 1, not into the spare index slots.
  EXPECT_EQ(v->current_frame, 1u);
  ZuvoFetchFrameData(v, 9); /* beyond the last frame: the last one */
  EXPECT_EQ(v->current_frame, 3u);
  ZuvoClose(v);
}

TEST_F(Container, SimulatedReadSpeedSleepsOffTheDebt) {
  ZuvoManualClock clock;
  clock.install();
  OLMTimerReset();
  std::vector<uint8_t> image = ZuvoWriteContainer(RingMovie());
  std::string path = Write(image);
  ZuvoSetSimulatedReadSpeed(1000000); /* 1 MB/s */
  // Preloading reads the rest of the file at open, so the whole simulated read time is slept
  // before the open returns.
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_READ_SPEED | ZUVO_OPEN_PRELOAD);
  ASSERT_NE(v, nullptr);
  // Bytes from the offset held in the word at 68, with its low bit cleared, to the end of the
  // file. At 1 MB/s, each 1000 bytes costs one millisecond of manual-clock sleep.
  uint64_t rest = image.size() - (ZuvoLoad32(image.data() + 68) & ~1u);
  EXPECT_NEAR(double(clock.slept_ms), double(rest) / 1000.0, 2.0);
  ZuvoClose(v);
  ZuvoManualClock::uninstall();
  OLMTimerReset();
}

TEST_F(Container, ReadAheadTaskPriority) {
  std::vector<uint8_t> image = ZuvoWriteContainer(RingMovie());
  std::string path = Write(image);
  ZuvoSetReadBufferSize(65536);
  /* No I/O service thread: the test runs the task's work itself. */
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_BUFFER_SIZE | ZUVO_OPEN_NO_FILL | ZUVO_OPEN_NO_IO_THREAD);
  ASSERT_NE(v, nullptr);
  // ZUVO_OPEN_NO_FILL leaves the ring empty, so the first priority reflects an empty ring.
  ASSERT_EQ(v->reader.buffered, 0u);
  /* empty ring: urgent */
  EXPECT_GT(ZuvoReadAheadPriority(&v->reader.task, 1), 0xFFFFFF00u);
  while (ZuvoReadAheadPriority(&v->reader.task, 1) > 0x80000000u) ZuvoReadAheadWork(&v->reader.task, 1);
  EXPECT_EQ(v->read_task_pass, 1u);
  // A task that ran in a pass reports 0 for that pass. In the next pass it drops to just below
  // 0x80000000 once the ring holds data.
  EXPECT_EQ(ZuvoReadAheadPriority(&v->reader.task, 1), 0u); /* ran in this pass */
  EXPECT_EQ(ZuvoReadAheadPriority(&v->reader.task, 2), 0x80000000u - 1);
  v->reader.read_error = 1;
  // After a read error the task never asks to run.
  EXPECT_EQ(ZuvoReadAheadPriority(&v->reader.task, 3), 0u);
  // The sound task starts at the highest priority and reports 0 once it has run in that pass.
  EXPECT_EQ(ZuvoSoundTaskPriority(&v->sound_task, 4), 0xFFFFFFFFu);
  ZuvoSoundTaskWork(&v->sound_task, 4);
  EXPECT_EQ(ZuvoSoundTaskPriority(&v->sound_task, 4), 0u);
  ZuvoClose(v);
}

}  // namespace
