/* The compressor's file writer and frame input, over a stand-in frame compression: the file
 * on disk after every flush, the rename, replace and abort paths, write failures, the key-frame
 * countdown, the sound packets, the budgets and the pixel conversion. */
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compressor/zuvo_make_state.h"
#include "compressor/zuvo_tempfile.h"
#include "platform/clock/clock.h"
#include "compressor/zuvomake.h"
#include "decoder/zuvo_format.h"
#include "decoder/zuvo_timer.h"
#include "decoder/zuvo_video.h"
#include "tests/compressor/zuvomake_standin.h"
#include "tests/support/zuvo_test_files.h"

// Declared with C linkage; the header-rewrite test compares its answer with ZuvoMakeHead's count
// after two frames in a window of two.
extern "C" uint32_t ZuvoMakeTestFramesWrittenFromC(const ZuvoMakeState *state);

namespace {

/* What a reader finds in a Zuvo file. */
struct Parsed {
  // Set only by the last step of Parse, so a Parsed that failed a check keeps it false.
  bool ok = false;
  // Holds the short name of the first check that failed.
  std::string why;
  ZuvoFileHeader h{};
  // largest, formats and ids hold one word per track. index holds index_size + 1 words: entry k
  // starts record k, and entry n marks where record n - 1 ends.
  std::vector<uint32_t> largest, formats, ids, index;
  // D is the first word of a non-empty packet. The per-track maximum of D must equal the header's
  // largest word for that track.
  std::vector<std::vector<uint32_t>> decoded; /* per frame, per track: D (0 for empty) */
  // The luma length word counts itself, so the coded luma is L - 4 bytes.
  std::vector<uint32_t> y_bytes;
};

/* Checks every field outside the coded data; complete = the file must end at the last record. */
Parsed Parse(const std::vector<uint8_t> &f, bool complete = true) {
  Parsed p;
  // Returns a copy of p with ok still false and why filled in, so each check can end Parse in one
  // statement.
  auto fail = [&](const std::string &why) {
    p.why = why;
    return p;
  };
  // The header must be whole before ZuvoHeaderLoad reads it.
  if (f.size() < ZUVO_HEADER_BYTES) return fail("short header");
  ZuvoHeaderLoad(&p.h, f.data());
  if (p.h.signature != ZUVO_SIGNATURE_I) return fail("signature");
  uint32_t T = p.h.track_count;
  // The index starts after the per-track arrays, so its offset depends on T.
  uint64_t index_at = ZuvoIndexOffset(T);
  // The extra word past index_size is the end entry, which must also lie in the file.
  if (index_at + 4ull * (p.h.index_size + 1) > f.size()) return fail("short index");
  for (uint32_t t = 0; t < T; t++) {
    // From byte 44 come T words of largest decoded sizes, then T formats, then T ids. With T = 2
    // these are at 44 and 48, 52 and 56, then 60 and 64.
    p.largest.push_back(ZuvoLoad32(&f[44 + 4 * t]));
    p.formats.push_back(ZuvoLoad32(&f[44 + 4 * T + 4 * t]));
    p.ids.push_back(ZuvoLoad32(&f[44 + 8 * T + 4 * t]));
  }
  for (uint32_t i = 0; i <= p.h.index_size; i++) p.index.push_back(ZuvoLoad32(&f[index_at + 4 * i]));
  uint32_t n = p.h.frames_written;
  // Zero written frames is a failure here, so callers that can see an empty file check
  // frames_written first.
  if (n > p.h.index_size) return fail("frames written above index size");
  if (n == 0) return fail("no frames");
  // The first record must begin right after the last index word, leaving no gap.
  if (ZUVO_INDEX_OFFSET(p.index[0]) != index_at + 4ull * (p.h.index_size + 1)) return fail("first record");
  // Index slots for announced but unwritten frames must stay zero.
  for (uint32_t i = n + 1; i <= p.h.index_size; i++)
    if (p.index[i] != 0) return fail("entry behind the end");
  uint32_t end = ZUVO_INDEX_OFFSET(p.index[n]);
  if (end > f.size()) return fail("end beyond file");
  // For a complete file the last record ends the file and the size word is the file length minus
  // 8. The flushing-thread test passes complete = false, because the writer may have appended past
  // the header it read.
  if (complete && (end != f.size() || p.h.size_minus_8 != f.size() - 8)) return fail("size");
  // This check holds even for a partial file: the size word may not claim bytes the file lacks.
  if (p.h.size_minus_8 + 8ull > f.size()) return fail("size word beyond file");
  std::vector<uint32_t> track_max(T, 0);
  uint32_t largest_frame = 0;
  for (uint32_t k = 0; k < n; k++) {
    // Record k spans [a, b). Records must not run backwards and must start on a multiple of 4.
    uint32_t a = ZUVO_INDEX_OFFSET(p.index[k]), b = ZUVO_INDEX_OFFSET(p.index[k + 1]);
    if (b < a || a % 4) return fail("index order");
    // The header's largest_frame must equal the longest record, checked after the loop.
    largest_frame = std::max(largest_frame, b - a);
    uint32_t pos = a;
    std::vector<uint32_t> ds;
    // A record holds one packet per track in order. Each packet is a size word P, then P bytes,
    // with P = 0 for an empty packet.
    for (uint32_t t = 0; t < T; t++) {
      if (pos + 4 > b) return fail("packet");
      uint32_t P = ZuvoLoad32(&f[pos]);
      uint32_t D = 0;
      if (P) {
        // A non-empty packet must hold at least its decoded-size word and fit inside the record.
        if (P < 4 || pos + 4ull + P > b) return fail("packet size");
        D = ZuvoLoad32(&f[pos + 4]);
      }
      ds.push_back(D);
      track_max[t] = std::max(track_max[t], D);
      pos += 4 + P;
    }
    p.decoded.push_back(ds);
    // With alpha, a block whose length word A counts itself and is a multiple of 4 comes before
    // the luma.
    if (p.h.flags & ZUVO_HDR_ALPHA) {
      uint32_t A = ZuvoLoad32(&f[pos]);
      if (A < 4 || A % 4 || pos + uint64_t(A) > b) return fail("alpha");
      pos += A;
    }
    uint32_t L = ZuvoLoad32(&f[pos]);
    // The luma block follows the same length rule as the alpha block.
    if (L < 4 || L % 4 || pos + uint64_t(L) > b) return fail("y length");
    p.y_bytes.push_back(L - 4);
    pos += L;
    // A grey record ends with the luma. Otherwise chroma data follows, and Parse does not walk it.
    if ((p.h.flags & ZUVO_HDR_GREY) && pos != b) return fail("grey record");
  }
  if (largest_frame != p.h.largest_frame) return fail("largest frame");
  for (uint32_t t = 0; t < T; t++)
    if (track_max[t] != p.largest[t]) return fail("largest decoded");
  p.ok = true;
  return p;
}

/* A test picture of w x h BGRA pixels that changes with the frame number. */
std::vector<uint32_t> Picture(uint32_t w, uint32_t h, uint32_t frame) {
  // One 32-bit word per pixel, laid out in memory as B, G, R, A on the little-endian hosts these
  // tests read bytes from.
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      // B ramps with position and frame, G is its complement, R is x XOR y, and A is 0x80 + frame.
      // For x = 1, y = 2, frame 0: v = 13, so B 13, G 242, R 3, A 128.
      uint32_t v = (x * 7 + y * 3 + frame * 11) & 0xFF;
      px[size_t(y) * w + x] = v | ((255 - v) << 8) | (((x ^ y) & 0xFF) << 16) | (uint32_t(0x80 + frame) << 24);
    }
  return px;
}

/* The container reader's view: the frame count it opens, or -1 when it refuses the file. */
int64_t ReaderFrames(const std::string &name) {
  // Opening without an I/O thread and without fill makes the call a plain check that the container
  // is readable. Only the frame count is kept.
  ZuvoVideo *v = ZuvoOpen(name.c_str(), ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS | ZUVO_OPEN_NO_FILL);
  if (!v) return -1;
  int64_t frames = v->frame_count;
  ZuvoClose(v);
  return frames;
}

// errors collects the text of every ZUVO_STATUS_ERROR report. cancel_at_frame is the frame whose
// "Compressing" report is answered with a cancel, or -1 for none.
struct Messages {
  std::vector<std::string> errors;
  int cancel_at_frame = -1;
};
// Status gets no user pointer, so the fixture points this global at its own Messages in SetUp and
// clears it in TearDown. Tests without the fixture leave it null, and Status then answers 0.
Messages *messages = nullptr;

// A return of 1 asks the writer to cancel. The cancel test shows that the frame being compressed
// is still finished.
int Status(uint32_t type, ZuvoMakeState *who, const char *text) {
  if (!messages) return 0;
  if (type == ZUVO_STATUS_ERROR) {
    messages->errors.push_back(text);
    return 0;
  }
  // Only the "Compressing" report of the chosen frame cancels. who can be null, so that report is
  // never matched.
  if (messages->cancel_at_frame >= 0 && who && std::string(text) == "Compressing" &&
      ZuvoMakeHead(who)->current_frame == messages->cancel_at_frame)
    return 1;
  return 0;
}

// Yields no bytes. The silent-track test expects the writer to zero-fill such a track.
uint32_t Silence(void *, void *, void *, uint32_t) { return 0; }

/* A tone, until user data's byte budget runs out. */
uint32_t Tone(void *, void *user, void *buffer, uint32_t wanted) {
  // user points at the bytes still to yield. With wanted 100 and 60 left, n is 60, giving 30
  // samples, and left drops to 0, so later calls return 0.
  uint64_t *left = static_cast<uint64_t *>(user);
  uint32_t n = uint32_t(std::min<uint64_t>(wanted, *left));
  int16_t *s = static_cast<int16_t *>(buffer);
  // 16-bit samples of ±3000 that flip every 20 samples, a square wave.
  for (uint32_t i = 0; i < n / 2; i++) s[i] = int16_t(3000 * ((i / 20) % 2 ? 1 : -1));
  *left -= n;
  return n;
}

class ZuvoMakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin.Reset();
    messages = &msgs;
    // mkdtemp fills the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zuvomake_testXXXXXX";
    dir = mkdtemp(tmpl);
    out = dir + "/movie.zuv";
    // The writer builds the movie under the output name plus ".tmp". The tests check that this
    // name appears and goes away.
    tmp = out + ".tmp";
    ZuvoMakeSetMaxCPUs(1);
  }
  void TearDown() override {
    messages = nullptr;
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  ZuvoMakeState *Make(uint32_t w, uint32_t h, uint32_t frames, uint32_t key = 0, uint32_t mode = 0,
                      uint32_t tracks = 0, const ZuvoTrackDesc *desc = nullptr, int32_t window = 3) {
    // The pitch is w * 4 for top-down BGRA rows. The rate is 25/1. The arguments are name, pitch,
    // size, announced frames, key interval, mode, rate, tracks, track descriptions, window length
    // and the status callback.
    return ZuvoMake(out.c_str(), int32_t(w * 4), w, h, frames, key, mode, 25, 1, tracks, desc, window, Status);
  }
  void Put(ZuvoMakeState *s, uint32_t w, uint32_t h, uint32_t frame, uint32_t key = 0, uint32_t target = 4000,
           uint32_t maximum = 100000) {
    // The pixels live only for this call.
    std::vector<uint32_t> px = Picture(w, h, frame);
    // key nonzero forces a key frame. target and maximum are the byte goal and cap for this frame.
    ZuvoMakePutVideo(s, target, maximum, key, px.data());
  }
  Messages msgs;
  std::string dir, out, tmp;
};

TEST_F(ZuvoMakeTest, FileIsCompleteAfterEveryFlushAndAtClose) {
  uint64_t tone_left = 100000;
  ZuvoTrackDesc tracks[2] = {{7, 22050, 16, 2, 50, nullptr, Silence}, {9, 11025, 8, 1, 150, &tone_left, Tone}};
  ZuvoMakeState *s = Make(17, 9, 11, 0, 1003, 2, tracks, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(Exists(tmp));
  for (uint32_t i = 0; i < 11; i++) {
    Put(s, 17, 9, i);
    // A flush answers 1 on success here. With a window of 3, nothing is written after frames 0 and
    // 1, and the file is only checked once a frame is written.
    ASSERT_EQ(ZuvoMakeFlush(s), 1u);
    if (ZuvoMakeHead(s)->frames_written == 0) continue;
    Parsed p = Parse(ReadAll(tmp));
    ASSERT_TRUE(p.ok) << "after frame " << i << ": " << p.why;
    EXPECT_EQ(p.h.frames_written, ZuvoMakeHead(s)->frames_written);
    // Frame i's arrival writes frame i - 2. The last announced frame empties the window, so at i =
    // 10 all 11 are written.
    EXPECT_EQ(p.h.frames_written, i == 10 ? 11u : i - 1) << "a window of 3 holds two frames back";
    EXPECT_EQ(ReaderFrames(tmp), int64_t(p.h.frames_written)) << "after frame " << i;
  }
  EXPECT_EQ(ZuvoMakeHead(s)->frames_written, 11u);
  // The second argument 0 keeps the movie, and 1 discards it, as the replace-and-abort test shows.
  // The result is the final file size.
  uint64_t size = ZuvoMakeClose(s, 0);
  EXPECT_FALSE(Exists(tmp));
  std::vector<uint8_t> f = ReadAll(out);
  EXPECT_EQ(size, f.size());
  Parsed p = Parse(f);
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_EQ(ReaderFrames(out), 11);
  EXPECT_EQ(p.h.index_size, 11u);
  EXPECT_EQ(p.h.width, 17u);
  EXPECT_EQ(p.h.height, 9u);
  // Mode 1003 gives 3 in the top four flag bits plus alpha.
  EXPECT_EQ(p.h.flags, (3u << 28) | ZUVO_HDR_ALPHA);
  EXPECT_EQ(p.formats[0], 22050u | ZUVO_TRACK_16BIT | ZUVO_TRACK_STEREO | ZUVO_TRACK_DCT);
  EXPECT_EQ(p.formats[1], 11025u | ZUVO_TRACK_DFT);
  EXPECT_EQ(p.ids[0], 7u);
  EXPECT_EQ(p.ids[1], 9u);
  EXPECT_TRUE(msgs.errors.empty());
}

TEST_F(ZuvoMakeTest, HeaderCarriesModeRateAndGrey) {
  struct Case {
    // As the cases show, the thousands digit of mode sets alpha, the hundreds digit sets grey, and
    // the last digits land in the top four bits.
    uint32_t mode, flags;
  } cases[] = {{1105, (5u << 28) | ZUVO_HDR_ALPHA | ZUVO_HDR_GREY},
               {1005, (5u << 28) | ZUVO_HDR_ALPHA},
               {100, ZUVO_HDR_GREY},
               {6, 6u << 28}};
  for (const Case &c : cases) {
    ZuvoMakeState *s = ZuvoMake(out.c_str(), 7 * 4, 7, 5, 2, 0, c.mode, 50, 2, 0, nullptr, 2, Status);
    ASSERT_NE(s, nullptr);
    Put(s, 7, 5, 0);
    Put(s, 7, 5, 1);
    ZuvoMakeClose(s, 0);
    Parsed p = Parse(ReadAll(out));
    ASSERT_TRUE(p.ok) << c.mode << ": " << p.why;
    EXPECT_EQ(p.h.flags, c.flags) << c.mode;
    // The rate is passed as 50/2 and read back as 25/1.
    EXPECT_EQ(p.h.rate_num, 25u);
    EXPECT_EQ(p.h.rate_den, 1u);
  }
}

TEST_F(ZuvoMakeTest, WindowLengthIsClamped) {
  const int32_t given[] = {1, 0, -5, 100, 64, 2, 3};
  // Windows below 2 become 2 and windows above 64 become 64. For example, -5 gives 2 and 100 gives
  // 64.
  const uint32_t expected[] = {2, 2, 2, 64, 64, 2, 3};
  for (int i = 0; i < 7; i++) {
    ZuvoMakeState *s = Make(8, 8, 5, 0, 0, 0, nullptr, given[i]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->window_length, expected[i]) << given[i];
    // The state is discarded so that the next iteration can write the same output name.
    ZuvoMakeClose(s, 1);
  }
}

TEST_F(ZuvoMakeTest, KeyFramesFollowCountdownFlagsAndTheFirstFrame) {
  ZuvoMakeState *s = Make(8, 8, 30, 10, 0, 0, nullptr, 4);
  ASSERT_NE(s, nullptr);
  // Key interval 10. Only frame 12 carries a key flag.
  for (uint32_t i = 0; i < 30; i++) Put(s, 8, 8, i, i == 12);
  ZuvoMakeClose(s, 0);
  Parsed p = Parse(ReadAll(out));
  ASSERT_TRUE(p.ok) << p.why;
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < 30; i++)
    if (p.index[i] & ZUVO_INDEX_KEY) keys.push_back(i);
  EXPECT_EQ(keys, (std::vector<uint32_t>{0, 9, 12, 22})) << "frame 0 is always a key; a flag on 12 moves 19 to 22";
  std::vector<int> expect_keys(30, 0);
  for (uint32_t k : keys) expect_keys[k] = 1;
  EXPECT_EQ(standin.keys, expect_keys);
}

TEST_F(ZuvoMakeTest, ArgumentsAreValidated) {
  ZuvoTrackDesc bad_rate = {1, 70000, 16, 1, 0, nullptr, Silence};
  ZuvoTrackDesc bad_bits = {1, 8000, 12, 1, 0, nullptr, Silence};
  ZuvoTrackDesc no_read = {1, 8000, 16, 1, 0, nullptr, nullptr};
  // A 252-character relative name. Every case here must be refused before any file is made.
  std::string long_name(252, 'a');
  struct Case {
    const char *what;
    const char *name;
    int32_t pitch;
    uint32_t w, h, frames, mode, num, den, tracks;
    const ZuvoTrackDesc *desc;
  } cases[] = {
      {"zero width", nullptr, 32, 0, 8, 5, 0, 25, 1, 0, nullptr},
      {"zero height", nullptr, 32, 8, 0, 5, 0, 25, 1, 0, nullptr},
      {"too wide", nullptr, 5000 * 4, 5000, 8, 5, 0, 25, 1, 0, nullptr},
      {"short pitch", nullptr, 31, 8, 8, 5, 0, 25, 1, 0, nullptr},
      {"no frames", nullptr, 32, 8, 8, 0, 0, 25, 1, 0, nullptr},
      {"zero numerator", nullptr, 32, 8, 8, 5, 0, 0, 1, 0, nullptr},
      {"zero denominator", nullptr, 32, 8, 8, 5, 0, 25, 0, 0, nullptr},
      {"display option 7", nullptr, 32, 8, 8, 5, 7, 25, 1, 0, nullptr},
      {"tracks without descriptions", nullptr, 32, 8, 8, 5, 0, 25, 1, 1, nullptr},
      {"sound rate 70000", nullptr, 32, 8, 8, 5, 0, 25, 1, 1, &bad_rate},
      {"12-bit sound", nullptr, 32, 8, 8, 5, 0, 25, 1, 1, &bad_bits},
      {"no read callback", nullptr, 32, 8, 8, 5, 0, 25, 1, 1, &no_read},
      {"long name", long_name.c_str(), 32, 8, 8, 5, 0, 25, 1, 0, nullptr},
  };
  for (const Case &c : cases) {
    msgs.errors.clear();
    // A null name in a case means the fixture's output name, so only the argument under test is
    // bad.
    ZuvoMakeState *s = ZuvoMake(c.name ? c.name : out.c_str(), c.pitch, c.w, c.h, c.frames, 0, c.mode, c.num,
                                c.den, c.tracks, c.desc, 3, Status);
    EXPECT_EQ(s, nullptr) << c.what;
    EXPECT_EQ(msgs.errors.size(), 1u) << c.what;
    EXPECT_FALSE(Exists(tmp)) << c.what;
    // A wrongly accepted case is closed and discarded, so it neither leaks nor blocks the next
    // case.
    if (s) ZuvoMakeClose(s, 1);
  }
}

TEST_F(ZuvoMakeTest, UncreatableTemporaryFileIsReported) {
  // The missing directory makes the temporary file impossible to create.
  std::string name = dir + "/missing/movie.zuv";
  ZuvoMakeState *s = ZuvoMake(name.c_str(), 32, 8, 8, 5, 0, 0, 25, 1, 0, nullptr, 3, Status);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(msgs.errors.size(), 1u);
  // rfind at position 0 checks only that the text starts with this sentence.
  EXPECT_EQ(msgs.errors[0].rfind("Couldn't create temporary file.", 0), 0u);
}

TEST_F(ZuvoMakeTest, CloseReplacesAnExistingOutputAndAbortKeepsIt) {
  { std::ofstream(out) << "old movie"; }
  ZuvoMakeState *s = Make(8, 8, 3);
  for (uint32_t i = 0; i < 3; i++) Put(s, 8, 8, i);
  // Abort: the temporary file goes, and the old output is left byte for byte.
  ZuvoMakeClose(s, 1);
  EXPECT_FALSE(Exists(tmp));
  std::vector<uint8_t> old = ReadAll(out);
  EXPECT_EQ(std::string(old.begin(), old.end()), "old movie");

  s = Make(8, 8, 3);
  for (uint32_t i = 0; i < 3; i++) Put(s, 8, 8, i);
  ZuvoMakeClose(s, 0);
  EXPECT_FALSE(Exists(tmp));
  EXPECT_TRUE(Parse(ReadAll(out)).ok);
  EXPECT_TRUE(msgs.errors.empty());
}

/* Frames 0..n-1 of w x h into name; the state or null (when ZuvoMake refused). */
ZuvoMakeState *Begin(const std::string &name, uint32_t n) {
  // An 8x8 movie of n frames with a window of 2. The result is null when the name is held.
  return ZuvoMake(name.c_str(), 32, 8, 8, n, 0, 0, 25, 1, 0, nullptr, 2, Status);
}
void Feed(ZuvoMakeState *s, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    std::vector<uint32_t> px = Picture(8, 8, i);
    ZuvoMakePutVideo(s, 4000, 100000, 0, px.data());
  }
}

// While one writer holds the temporary name, a second ZuvoMake on the same output is refused with
// kZuvoTempHeldText.
TEST_F(ZuvoMakeTest, SecondWriterOfAnOutputIsRefusedWhileTheFirstWrites) {
  ZuvoMakeState *a = Begin(out, 3);
  ASSERT_NE(a, nullptr);
  Feed(a, 2);
  EXPECT_EQ(Begin(out, 5), nullptr);
  ASSERT_EQ(msgs.errors.size(), 1u);
  EXPECT_EQ(msgs.errors[0], kZuvoTempHeldText);
  Feed(a, 1);
  ZuvoMakeClose(a, 0);
  EXPECT_EQ(ReaderFrames(out), 3);

  /* Once the first has moved its file into place, the name is free again; an abort of the
   * second leaves the first one's movie. */
  ZuvoMakeState *b = Begin(out, 5);
  ASSERT_NE(b, nullptr);
  // Holding the name starts at ZuvoMake, before any frame is given.
  EXPECT_EQ(Begin(out, 5), nullptr);
  Feed(b, 2);
  ZuvoMakeClose(b, 1);
  EXPECT_EQ(ReaderFrames(out), 3);
  EXPECT_FALSE(Exists(tmp));
}

TEST_F(ZuvoMakeTest, TemporaryFileLeftByADeadWriterIsTakenOver) {
  { std::ofstream(tmp) << std::string(100000, 'x'); }
  ZuvoMakeState *s = Begin(out, 3);
  ASSERT_NE(s, nullptr);
  Feed(s, 3);
  ZuvoMakeClose(s, 0);
  EXPECT_TRUE(Parse(ReadAll(out)).ok);
  EXPECT_FALSE(Exists(tmp));
  EXPECT_TRUE(msgs.errors.empty());

  /* A temporary name that is not a regular file is not written through. */
  ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
  EXPECT_EQ(Begin(out, 3), nullptr);
  ASSERT_EQ(msgs.errors.size(), 1u);
  EXPECT_EQ(msgs.errors[0].rfind("Couldn't create temporary file.", 0), 0u);
}

/* Runs body in a child process; returns its wait status. */
template <typename F>
int InChild(F body) {
  pid_t pid = fork();
  // _exit skips the test framework's exit handlers in the child. A body that ends the process by a
  // signal is reported through the wait status.
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(ZuvoMakeTest, WriterKilledBeforeTheMoveLeavesTheOldOutputAndATakeableTemporaryFile) {
  ZuvoMakeState *s = Begin(out, 3);
  Feed(s, 3);
  ZuvoMakeClose(s, 0);
  int status = InChild([&] {
    // The hook runs just before the temporary file is moved into place, so the child dies with a
    // finished temporary file and the old output untouched.
    ZuvoTempFileSetMoveHook([] { kill(getpid(), SIGKILL); });
    ZuvoMakeState *c = Begin(out, 5);
    if (!c) _exit(1);
    Feed(c, 5);
    ZuvoMakeClose(c, 0);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ReaderFrames(out), 3) << "the old movie is whole";
  EXPECT_EQ(ReaderFrames(tmp), 5) << "the killed writer had finished its file";

  s = Begin(out, 4);
  // The dead child's temporary file must not block the name for good.
  ASSERT_NE(s, nullptr) << "the dead writer's temporary file is taken over";
  Feed(s, 4);
  ZuvoMakeClose(s, 0);
  EXPECT_EQ(ReaderFrames(out), 4);
  EXPECT_FALSE(Exists(tmp));
  EXPECT_TRUE(msgs.errors.empty());
}

TEST_F(ZuvoMakeTest, WritersInTwoProcessesNeverLeaveTheOutputIncomplete) {
  ZuvoMakeState *s = Begin(out, 3);
  Feed(s, 3);
  ZuvoMakeClose(s, 0);
  /* Two processes compress to the same name over and over, each retrying while the other
   * holds it; meanwhile the output must always be there and complete.  The retries are bound
   * by time, not by count: on a loaded machine one writer's whole file can take longer than
   * any fixed number of the other's refused attempts. */
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; w++) {
    pid_t pid = fork();
    if (pid == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      int written = 0;
      // Each child writes 3 + w frames, so the final output shows which one moved last.
      while (written < 25 && std::chrono::steady_clock::now() < deadline) {
        ZuvoMakeState *c = Begin(out, 3 + w);
        if (!c) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        Feed(c, 3 + w);
        ZuvoMakeClose(c, 0);
        written++;
      }
      // A child that could not finish 25 movies in time exits 1, which fails the test.
      _exit(written == 25 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  int looks = 0, bad = 0, ended = 0;
  std::vector<int> statuses;
  while (ended < 2) {
    for (pid_t &pid : writers) {
      int status;
      // WNOHANG lets the parent keep reading the output while the children run. A reaped pid is
      // set to 0 so it is not waited for again.
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        statuses.push_back(status);
        pid = 0;
        ended++;
      }
    }
    looks++;
    // The output existed before the children started, so every read must find a whole file. A
    // missing or half-written file counts as bad.
    if (!Parse(ReadAll(out)).ok) bad++;
  }
  EXPECT_EQ(bad, 0) << "of " << looks << " looks at the output";
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(Exists(tmp));
  int64_t frames = ReaderFrames(out);
  // Either writer may have moved last.
  EXPECT_TRUE(frames == 3 || frames == 4) << frames;
}

TEST_F(ZuvoMakeTest, OutputThatCannotBeReplacedKeepsTheTemporaryName) {
  // A non-empty directory at the output name makes the move fail.
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  { std::ofstream(out + "/inside") << "x"; }
  ZuvoMakeState *s = Make(8, 8, 2);
  Put(s, 8, 8, 0);
  Put(s, 8, 8, 1);
  ZuvoMakeClose(s, 0);
  // The finished movie stays, and stays parseable, under the temporary name.
  EXPECT_TRUE(Parse(ReadAll(tmp)).ok);
  ASSERT_EQ(msgs.errors.size(), 1u);
  EXPECT_EQ(msgs.errors[0], "Zuvo couldn't overwrite, '" + out + "', so the new Zuvo file is called: '" + tmp + "'.");
}

TEST_F(ZuvoMakeTest, FailedWriteIsReportedAndLeavesTheOldOutput) {
  { std::ofstream(out) << "old movie"; }
  /* Writes beyond 300 kB fail (EFBIG) for this process while the limit holds. */
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 300000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ZuvoMakeState *s = Make(64, 64, 40, 0, 0, 0, nullptr, 2);
  ASSERT_NE(s, nullptr);
  // 40 frames of 20000 bytes is about 800 kB, well past the 300 kB limit.
  for (uint32_t i = 0; i < 40; i++) Put(s, 64, 64, i, 0, 20000, 20000);
  uint32_t failed = ZuvoMakeHead(s)->error_flag;
  ZuvoMakeClose(s, 0);
  // The limit is lifted before the checks, so reading files and later tests are unaffected.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(failed, 1u);
  EXPECT_FALSE(Exists(tmp));
  std::vector<uint8_t> old = ReadAll(out);
  EXPECT_EQ(std::string(old.begin(), old.end()), "old movie");
  ASSERT_EQ(msgs.errors.size(), 1u);
  EXPECT_NE(msgs.errors[0].find("couldn't write"), std::string::npos);
}

TEST_F(ZuvoMakeTest, FailedCompressionRefusesLaterFramesAndDiscardsTheFile) {
  standin.fail_at = 2;
  ZuvoMakeState *s = Make(8, 8, 10, 0, 0, 0, nullptr, 3);
  for (uint32_t i = 0; i < 10; i++) Put(s, 8, 8, i);
  EXPECT_EQ(ZuvoMakeHead(s)->error_flag, 1u);
  EXPECT_EQ(ZuvoMakeHead(s)->frames_written, 2u);
  EXPECT_EQ(standin.budgets.size(), 2u) << "no frame is compressed after the failure";
  // After the failure, frames still handed in must not push the window past its length.
  EXPECT_LE(s->window_fill, s->window_length);
  ZuvoMakeClose(s, 0);
  EXPECT_FALSE(Exists(tmp));
  // A failed movie is discarded even though close asked to keep it, and there was no output
  // before.
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(msgs.errors.size(), 1u);
}

TEST_F(ZuvoMakeTest, CancelFinishesTheFrameAndKeepsAShorterFile) {
  // Frame 2's "Compressing" report is answered with a cancel, so frames 0 to 2 are written.
  msgs.cancel_at_frame = 2;
  ZuvoMakeState *s = Make(8, 8, 10, 0, 0, 0, nullptr, 3);
  for (uint32_t i = 0; i < 10; i++) Put(s, 8, 8, i);
  EXPECT_EQ(ZuvoMakeHead(s)->frames_written, 3u);
  ZuvoMakeClose(s, 0);
  Parsed p = Parse(ReadAll(out));
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_EQ(p.h.frames_written, 3u);
  // The index keeps its announced size after a cancel. Only frames_written shrinks.
  EXPECT_EQ(p.h.index_size, 10u);
  EXPECT_EQ(ReaderFrames(out), 3);
}

TEST_F(ZuvoMakeTest, FileThatWouldReach4GBStopsPlayable) {
  ZuvoMakeState *s = Make(16, 16, 20, 0, 0, 0, nullptr, 2);
  // A file limit of 2000 bytes. With frames of about 300 bytes, the limit is reached within the 20
  // frames.
  s->file_limit = 2000; /* stands for the format's 4 GB */
  for (uint32_t i = 0; i < 20; i++) Put(s, 16, 16, i, 0, 300, 300);
  uint32_t written = ZuvoMakeHead(s)->frames_written;
  ZuvoMakeClose(s, 0);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 20u);
  std::vector<uint8_t> f = ReadAll(out);
  // The writer stops before a frame would take the file past the limit, and the file written so
  // far stays playable.
  EXPECT_LT(f.size(), 2000u);
  Parsed p = Parse(f);
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_EQ(p.h.frames_written, written);
  ASSERT_EQ(msgs.errors.size(), 1u);
  EXPECT_NE(msgs.errors[0].find("4 GB"), std::string::npos);
}

TEST_F(ZuvoMakeTest, FlushFromASecondThreadDuringCompression) {
  ZuvoMakeSetMaxCPUs(2);
  // 1 << 30 bytes is far more than 60 frames need, so the tone never runs out.
  uint64_t tone_left = 1u << 30;
  ZuvoTrackDesc track = {3, 22050, 16, 1, 40, &tone_left, Tone};
  const uint32_t frames = 60;
  ZuvoMakeState *s = Make(48, 32, frames, 8, 1000, 1, &track, 4);
  ASSERT_NE(s, nullptr);
  /* Only the flushing thread rewrites the header, so that the file it reads back is its own. */
  s->rewrite_size = 0xFFFFFFFFu;
  s->rewrite_time = OLMTimerRead() + 0x40000000u;
  std::atomic<bool> done{false};
  std::atomic<int> flushes{0}, bad{0};
  std::string why;
  std::thread flusher([&] {
    while (!done) {
      if (ZuvoMakeFlush(s) == 1) {
        std::vector<uint8_t> f = ReadAll(tmp);
        ZuvoFileHeader h;
        ZuvoHeaderLoad(&h, f.data());
        if (h.frames_written) {
          // A partial check, since compression may already have appended records that the header
          // does not yet count.
          Parsed p = Parse(f, false);
          if (!p.ok) {
            bad++;
            // why is written only by the flusher and read after join.
            why = p.why;
          } else if (ReaderFrames(tmp) != int64_t(h.frames_written)) {
            bad++;
            why = "the reader refused the file";
          }
          flushes++;
        }
      }
      std::this_thread::yield();
    }
  });
  /* Waits (at most 5 s) for the flusher to finish one more flush, so that flushes happen in the
   * middle of compression however the two threads are scheduled. */
  auto await_flush = [&] {
    int before = flushes.load();
    // Stops waiting early on a bad flush or after about 5000 ms, so a broken flusher cannot hang
    // the test.
    for (int waited = 0; flushes.load() == before && bad.load() == 0 && waited < 5000; waited++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  for (uint32_t i = 0; i < frames; i++) {
    Put(s, 48, 32, i);
    // Waits at frames 10, 30 and 50.
    if (i % 20 == 10) await_flush();
  }
  done = true;
  flusher.join();
  ZuvoMakeClose(s, 0);
  EXPECT_EQ(bad.load(), 0) << why;
  EXPECT_GT(flushes.load(), 0);
  Parsed p = Parse(ReadAll(out));
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_EQ(p.h.frames_written, frames);
  EXPECT_EQ(ReaderFrames(out), int64_t(frames));
  ZuvoMakeSetMaxCPUs(1);
}

TEST_F(ZuvoMakeTest, HeaderIsRewrittenAfterTheFirstFrameThenEvery60Seconds) {
  ZuvoManualClock clock;
  clock.install();
  // The writer's timer restarts from the manual clock, so the 60 s step is exact.
  OLMTimerReset();
  ZuvoMakeState *s = Make(8, 8, 6, 0, 0, 0, nullptr, 2);
  ASSERT_NE(s, nullptr);
  auto on_disk = [&] {
    std::vector<uint8_t> f = ReadAll(tmp);
    // The word at byte 8 is what this test reads as the frames-written count on disk. A file too
    // short to hold it reads as 0.
    return f.size() >= 12 ? ZuvoLoad32(&f[8]) : 0u;
  };
  Put(s, 8, 8, 0);
  Put(s, 8, 8, 1);
  // With a window of 2, frame 1's arrival writes frame 0.
  EXPECT_EQ(ZuvoMakeTestFramesWrittenFromC(s), 1u);
  EXPECT_EQ(on_disk(), 1u) << "the first frame is followed by a rewrite";
  Put(s, 8, 8, 2);
  EXPECT_EQ(on_disk(), 1u) << "a few bytes and no time: no rewrite";
  // One millisecond past 60 s, so frame 3's arrival rewrites the header, which then counts 3.
  clock.advance_ms(60001);
  Put(s, 8, 8, 3);
  EXPECT_EQ(on_disk(), 3u) << "60 s later the header is rewritten";
  ZuvoMakeClose(s, 0);
  ZuvoManualClock::uninstall();
  OLMTimerReset();
  Parsed p = Parse(ReadAll(out));
  EXPECT_EQ(p.h.frames_written, 4u) << "four of six announced frames were given";
  EXPECT_EQ(p.h.index_size, 6u);
}

TEST_F(ZuvoMakeTest, SilentTrackIsZeroFilledForTheWholeMovieAndLeadsByThreeQuarters) {
  ZuvoTrackDesc track = {1, 8000, 16, 1, 20, nullptr, Silence};
  const uint32_t frames = 50; /* 2 s at 25 frames per second */
  ZuvoMakeState *s = Make(8, 8, frames, 0, 0, 1, &track, 5);
  for (uint32_t i = 0; i < frames; i++) Put(s, 8, 8, i);
  ZuvoMakeClose(s, 0);
  Parsed p = Parse(ReadAll(out));
  ASSERT_TRUE(p.ok) << p.why;
  // 8000 Hz, 16-bit mono is 16000 bytes/s. Two seconds is 32000 bytes, and the lead of three
  // quarters of a second is 12000 bytes.
  const uint64_t byte_rate = 16000, total = byte_rate * 2, lead = byte_rate * 3 / 4;
  uint64_t emitted = 0;
  for (uint32_t k = 0; k < frames; k++) {
    // Each frame must bring the total to at least its own time plus the lead, capped at the whole.
    // For k = 10 the goal is 6400 + 12000 = 18400. For k = 32 it is 20480 + 12000 = 32480, capped
    // at 32000.
    uint64_t goal = std::min<uint64_t>(total, byte_rate * k / 25 + lead);
    emitted += p.decoded[k][0];
    EXPECT_GE(emitted, goal) << "frame " << k;
  }
  EXPECT_EQ(emitted, total);
}

// At one frame in 4,200 s the second frame's sound (67.2 MB of it) is more than a packet may
// yield: its packet stops within that, at most a sound frame's step short of it.
TEST_F(ZuvoMakeTest, APacketYieldsNoMoreThanAPlayerDecodes) {
  ZuvoTrackDesc track = {1, 8000, 16, 1, 20, nullptr, Silence};
  // Rate 1/4200 means 4200 s per frame. Window 1 is raised to 2.
  ZuvoMakeState *s = ZuvoMake(out.c_str(), 32, 8, 8, 2, 0, 0, 1, 4200, 1, &track, 1, Status);
  ASSERT_NE(s, nullptr);
  for (uint32_t i = 0; i < 2; i++) Put(s, 8, 8, i);
  ZuvoMakeClose(s, 0);
  Parsed p = Parse(ReadAll(out));
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_LE(p.decoded[1][0], uint32_t(ZUVO_PACKET_MAX_DECODED));
  // The packet comes within 2048 bytes of the limit without passing it.
  EXPECT_GT(p.decoded[1][0], uint32_t(ZUVO_PACKET_MAX_DECODED) - 2048);
  EXPECT_EQ(p.largest[0], p.decoded[1][0]);
}

TEST_F(ZuvoMakeTest, BudgetsFollowTargetsAndMaxima) {
  ZuvoMakeState *s = Make(32, 32, 24, 0, 0, 0, nullptr, 4);
  uint64_t targets = 0;
  for (uint32_t i = 0; i < 24; i++) {
    // Targets cycle through 2000, 2100 and 2200. Frame 5 gets a maximum of 120.
    uint32_t target = 2000 + 100 * (i % 3);
    targets += target;
    Put(s, 32, 32, i, 0, target, i == 5 ? 120 : 100000);
  }
  ZuvoMakeClose(s, 0);
  ASSERT_EQ(standin.budgets.size(), 24u);
  EXPECT_EQ(standin.budgets[5], 120u) << "the maximum wins over both floors";
  Parsed p = Parse(ReadAll(out));
  ASSERT_TRUE(p.ok) << p.why;
  // Counts every byte from the first record to the end, packet and length words included.
  uint64_t bytes = ZUVO_INDEX_OFFSET(p.index[24]) - ZUVO_INDEX_OFFSET(p.index[0]);
  EXPECT_NEAR(double(bytes), double(targets), double(targets) * 0.1);
}

TEST_F(ZuvoMakeTest, SetMaxCPUsTakesOneToThirtyTwo) {
  ZuvoMakeSetMaxCPUs(5);
  // SetMaxCPUs returns the previous count. 0 and 33 are refused and leave 5, 32 is taken, and the
  // call with 1 then returns 32.
  EXPECT_EQ(ZuvoMakeSetMaxCPUs(0), 5u);
  EXPECT_EQ(ZuvoMakeSetMaxCPUs(33), 5u);
  EXPECT_EQ(ZuvoMakeSetMaxCPUs(32), 5u);
  EXPECT_EQ(ZuvoMakeSetMaxCPUs(1), 32u);
  ZuvoMakeSetMaxCPUs(3);
  ZuvoMakeState *s = Make(8, 8, 2);
  Put(s, 8, 8, 0);
  Put(s, 8, 8, 1);
  ZuvoMakeClose(s, 0);
  EXPECT_EQ(standin.workers, (std::vector<uint32_t>{3, 3}));
}

TEST(ZuvoMakeConvert, PrimaryColours) {
  struct Case {
    uint8_t b, g, r;
    uint8_t y, cr, cb;
  } cases[] = {{255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128}, {0, 0, 255, 82, 240, 91}, {255, 0, 0, 41, 111, 240}};
  for (const Case &c : cases) {
    uint32_t px = c.b | (c.g << 8) | (c.r << 16) | (0x7Fu << 24);
    // 64 bytes each: a 1x1 picture pads to 8x8 in both luma and chroma, and every padded byte
    // repeats the single pixel.
    uint8_t y[64], cr[64], cb[64], a[64];
    ZuvoMakeConvertPixels(y, cr, cb, a, reinterpret_cast<const uint8_t *>(&px), 4, 1, 1);
    for (int i = 0; i < 64; i++) {
      ASSERT_EQ(y[i], c.y) << i;
      ASSERT_EQ(cr[i], c.cr) << i;
      ASSERT_EQ(cb[i], c.cb) << i;
      ASSERT_EQ(a[i], 0x7F) << i;
    }
  }
}

TEST(ZuvoMakeConvert, OddSizePadsByRepeatingTheLastColumnAndRow) {
  const uint32_t w = 7, h = 5;
  std::vector<uint32_t> px = Picture(w, h, 0);
  std::vector<uint8_t> y(64), cr(64), cb(64), a(64);
  /* A negative pitch walks a bottom-up image from its top row. */
  std::vector<uint32_t> flipped(px.size());
  // Rows are stored bottom-up. Starting at the last stored row with a negative pitch then visits
  // px row 0 first.
  for (uint32_t r = 0; r < h; r++) memcpy(&flipped[(h - 1 - r) * w], &px[r * w], w * 4);
  ZuvoMakeConvertPixels(y.data(), cr.data(), cb.data(), a.data(),
                        reinterpret_cast<const uint8_t *>(&flipped[(h - 1) * w]), -int32_t(w * 4), w, h);
  for (uint32_t r = 0; r < 8; r++)
    for (uint32_t c = 0; c < 8; c++) {
      const uint8_t *p = reinterpret_cast<const uint8_t *>(&px[std::min(r, h - 1) * w + std::min(c, w - 1)]);
      // Luma with 18-bit fixed-point weights, about 0.257 R + 0.504 G + 0.098 B, plus 16.
      uint8_t expect = uint8_t((67371u * p[2] + 132120u * p[1] + 25690u * p[0] + 131071u) / 262144u + 16u);
      ASSERT_EQ(y[r * 8 + c], expect) << r << "," << c;
      ASSERT_EQ(a[r * 8 + c], p[3]) << r << "," << c;
    }
  for (uint32_t r = 0; r < 8; r++)
    for (uint32_t c = 0; c < 8; c++) {
      // 7x5 has 4 chroma columns and 3 chroma rows, so padding repeats chroma column 3 and row 2.
      // The source reads inside each 2x2 are clamped as well: chroma row 2 reads rows 4 and 4.
      uint32_t gr = std::min(r, 2u), gc = std::min(c, 3u);
      int32_t b4 = 0, g4 = 0, r4 = 0;
      for (uint32_t dy = 0; dy < 2; dy++)
        for (uint32_t dx = 0; dx < 2; dx++) {
          const uint8_t *p = reinterpret_cast<const uint8_t *>(
              &px[std::min(2 * gr + dy, h - 1) * w + std::min(2 * gc + dx, w - 1)]);
          b4 += p[0];
          g4 += p[1];
          r4 += p[2];
        }
      // r4, g4 and b4 are 2x2 sums, so dividing by 4 * 262144 averages them and applies the
      // weights at once.
      ASSERT_EQ(cr[r * 8 + c], uint8_t((115081 * r4 - 96468 * g4 - 18612 * b4 + 524287) / 1048576 + 128));
      ASSERT_EQ(cb[r * 8 + c], uint8_t((115081 * b4 - 38797 * r4 - 76283 * g4 + 524287) / 1048576 + 128));
    }
}

TEST(ZuvoMakeConvert, BandsOnWorkersGiveTheSamePlanes) {
  // 45x101 pads to 48x104 luma, and its 23x51 chroma pads to 24x56.
  const uint32_t w = 45, h = 101, pw = 48, ph = 104, pcw = 24, pch = 56;  // four bands of chroma rows
  std::vector<uint32_t> px = Picture(w, h, 3);
  const uint8_t *pixels = reinterpret_cast<const uint8_t *>(px.data());
  std::vector<uint8_t> want[4] = {std::vector<uint8_t>(pw * ph), std::vector<uint8_t>(pcw * pch),
                                  std::vector<uint8_t>(pcw * pch), std::vector<uint8_t>(pw * ph)};
  // The single-threaded conversion is the reference.
  ZuvoMakeConvertPixels(want[0].data(), want[1].data(), want[2].data(), want[3].data(), pixels, int32_t(w * 4), w, h);
  ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
  for (uint32_t workers : {3u, 8u}) {
    std::vector<uint8_t> p[4] = {std::vector<uint8_t>(pw * ph), std::vector<uint8_t>(pcw * pch),
                                 std::vector<uint8_t>(pcw * pch), std::vector<uint8_t>(pw * ph)};
    ZuvoMakeConvertPixelsOn(pool, workers, p[0].data(), p[1].data(), p[2].data(), p[3].data(), pixels,
                            int32_t(w * 4), w, h);
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], want[k]) << "plane " << k << ", " << workers << " workers";
  }
  ZuvoWorkerPoolClose(pool);
}

TEST(ZuvoMakeRate, FrameComplexityInBandsEqualsTheWholePlanes) {
  /* 576 x 512 luma: five bands of each luma plane, two of each chroma plane. */
  const uint32_t w = 576, h = 512, luma = w * h, chroma = luma / 4;
  std::vector<uint8_t> planes[2][4];
  uint32_t seed = 5;
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < 4; k++) {
      planes[f][k].resize(k == 1 || k == 2 ? chroma : luma);
      // A linear congruential sequence. The top byte of each step fills the planes with varied
      // bytes.
      for (uint8_t &v : planes[f][k]) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    }
  ZuvoMakeState st = {};
  // Alpha is set, so all four planes count.
  st.flags = ZUVO_MAKE_ALPHA;
  st.padded_width = w;
  st.padded_height = h;
  st.padded_chroma_width = w / 2;
  st.padded_chroma_height = h / 2;
  st.frame.pool = ZuvoWorkerPoolOpen();
  for (int k = 0; k < 4; k++) {
    st.previous_planes[k] = planes[0][k].data();
    st.window_planes[k][0] = planes[1][k].data();
  }
  uint32_t before = ZuvoMakeSetMaxCPUs(4);
  for (uint32_t key : {1u, 0u}) {
    st.window_keys[0] = key;
    uint64_t sum = 0;
    for (int k = 0; k < 4; k++)
      sum += key ? ZuvoPlaneEntropy(uint32_t(planes[1][k].size()), planes[1][k].data())
                 : ZuvoChangeEntropy(planes[1][k].data(), uint32_t(planes[1][k].size()), planes[0][k].data(), 2);
    // As this expectation shows, a key frame's complexity is the plane sum times 3/2 and an inter
    // frame's is the sum.
    EXPECT_EQ(ZuvoMakeFrameComplexity(&st, 0), key ? sum * 3 / 2 : sum) << "key " << key;
  }
  ZuvoMakeSetMaxCPUs(before);
  ZuvoWorkerPoolClose(st.frame.pool);
}

TEST(ZuvoMakeRate, ConvertAndMeasureInOneRunGivesThePlanesAndComplexityOfTheTwoSteps) {
  // Odd and padded sizes (one band, several, a last band of one row), key and inter frames.
  struct Case {
    uint32_t w, h, flags;
  } cases[] = {{45, 101, ZUVO_MAKE_ALPHA}, {64, 66, 0}, {17, 9, ZUVO_MAKE_GREY}, {40, 97, ZUVO_MAKE_GREY | ZUVO_MAKE_ALPHA}};
  ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
  uint32_t before = ZuvoMakeSetMaxCPUs(1);
  for (const Case &c : cases) {
    // Luma pads each side up to a multiple of 8. Chroma halves, rounding up, then pads. For 17x9
    // that gives 24x16 luma and 16x8 chroma.
    const uint32_t pw = (c.w + 7) & ~7u, ph = (c.h + 7) & ~7u;
    const uint32_t pcw = ((c.w + 1) / 2 + 7) & ~7u, pch = ((c.h + 1) / 2 + 7) & ~7u;
    const size_t bytes[4] = {size_t(pw) * ph, size_t(pcw) * pch, size_t(pcw) * pch, size_t(pw) * ph};
    std::vector<uint32_t> px[2] = {Picture(c.w, c.h, 1), Picture(c.w, c.h, 2)};
    for (uint32_t workers : {1u, 3u, 8u})
      for (uint32_t key : {1u, 0u}) {
        std::vector<uint8_t> planes[2][2][4];  // [the two steps, one run][previous, this frame][plane]
        ZuvoMakeState st[2] = {};
        std::vector<uint32_t> bands;
        uint32_t complexity[2];
        ZuvoMakeSetMaxCPUs(workers);
        for (int way = 0; way < 2; way++) {
          ZuvoMakeState &m = st[way];
          m.flags = c.flags;
          m.width = c.w;
          m.height = c.h;
          m.source_pitch = int32_t(c.w * 4);
          m.padded_width = pw;
          m.padded_height = ph;
          m.padded_chroma_width = pcw;
          m.padded_chroma_height = pch;
          m.frame.pool = pool;
          // Kept histograms left dirty by a frame before: each frame starts its own.
          bands.assign(size_t(ZuvoMakeConvertBands(c.h)) * 4 * 257, 77);
          m.band_histograms = reinterpret_cast<uint32_t(*)[4][257]>(bands.data());
          for (int f = 0; f < 2; f++)
            for (int k = 0; k < 4; k++) planes[way][f][k].assign(bytes[k], 0);
          for (int k = 0; k < 4; k++) {
            m.previous_planes[k] = planes[way][0][k].data();
            m.window_planes[k][0] = planes[way][1][k].data();
          }
          // Both ways start from the same previous frame, converted single-threaded.
          ZuvoMakeConvertPixels(planes[way][0][0].data(), planes[way][0][1].data(), planes[way][0][2].data(),
                                planes[way][0][3].data(), reinterpret_cast<const uint8_t *>(px[0].data()),
                                m.source_pitch, c.w, c.h);
          m.window_keys[0] = key;
          const uint8_t *pixels = reinterpret_cast<const uint8_t *>(px[1].data());
          // Way 0 converts, then measures. Way 1 does both in one call. Their planes and
          // complexity must match.
          if (way == 0) {
            ZuvoMakeConvertPixelsOn(pool, workers, planes[0][1][0].data(), planes[0][1][1].data(),
                                    planes[0][1][2].data(), planes[0][1][3].data(), pixels, m.source_pitch, c.w, c.h);
            complexity[0] = ZuvoMakeFrameComplexity(&m, 0);
          } else {
            complexity[1] = ZuvoMakeConvertAndMeasure(&m, 0, pixels);
          }
        }
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(workers) +
                                  " workers, key " + std::to_string(key);
        EXPECT_EQ(complexity[1], complexity[0]) << where;
        for (int k = 0; k < 4; k++) EXPECT_EQ(planes[1][1][k], planes[0][1][k]) << "plane " << k << ", " << where;
      }
  }
  ZuvoMakeSetMaxCPUs(before);
  ZuvoWorkerPoolClose(pool);
}

TEST(ZuvoMakeRate, CostModelUpdateAveragesClampsAndAgesHistory) {
  ZuvoCostModel m = {};
  ZuvoCostTracker *t = ZuvoTracker(&m, 4);
  t->lower = 1024;
  t->upper = 2560;
  // 160 bits over 20 units. At 256 per unit that is 160 * 256 / 20 = 2048, inside [1024, 2560].
  const uint32_t bits[4] = {100, 20, 20, 20}, units[4] = {5, 5, 5, 5};
  for (int i = 0; i < 4; i++) {
    t->bits[i] = bits[i];
    t->units[i] = units[i];
  }
  ZuvoTracker(&m, 0)->lower = 102;
  ZuvoTracker(&m, 0)->upper = 1024;
  // A tracker with zero bits gives cost 0, which is raised to its lower bound, 102.
  ZuvoTracker(&m, 0)->units[0] = 1; /* 0 bits: the lower bound */
  m.cost[2] = 777;                  /* the colour cost is not touched */
  ZuvoUpdateCostModel(&m);
  EXPECT_EQ(m.cost[4], 160u * 256 / 20);
  EXPECT_EQ(m.cost[0], 102u);
  EXPECT_EQ(m.cost[2], 777u);
  // After the cost is taken, the history shifts up one place and entry 0 stays: {100, 20, 20, 20}
  // becomes {100, 100, 20, 20}.
  EXPECT_EQ(t->bits[0], 100u);
  EXPECT_EQ(t->bits[1], 100u) << "the newest entry counts twice until a new one arrives";
  EXPECT_EQ(t->bits[3], 20u);
  ZuvoUpdateCostModel(&m);
  // 240 * 256 / 20 = 3072, above 2560.
  EXPECT_EQ(m.cost[4], 2560u) << "240 bits over 20 units, clamped to the upper bound";
}

TEST(ZuvoMakeRate, ChangeEntropyCountsOnlyChangedBytes) {
  uint8_t a[256], b[256];
  for (int i = 0; i < 256; i++) a[i] = b[i] = uint8_t(i);
  EXPECT_EQ(ZuvoChangeEntropy(a, 256, b, 2), 0u);
  // 256 distinct bytes at 8 bits each give 256 bytes.
  EXPECT_EQ(ZuvoPlaneEntropy(256, a), 256u);
  for (int i = 0; i < 128; i++) b[i] = uint8_t(i + 3);
  // Only the 128 changed positions count.
  EXPECT_EQ(ZuvoChangeEntropy(a, 256, b, 2), 112u) << "128 distinct bytes, 7 bits each";
}

}  // namespace
