// Random sequences of byte, bit, seek and mode-switch operations on OLMFile, checked against a
// plain in-memory model of the same bit stream (no buffer at all).
#include "util/olmfile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A byte-level model of the file: bits go least significant first, and a partial byte waits in
// partial until eight bits fill it or it is completed.
struct Model {
  std::vector<uint8_t> data;
  uint64_t pos = 0;      // byte position (reading: just after the partial byte)
  bool writing = false;
  uint32_t k = 0;        // bits used (reading) or pending (writing)
  uint32_t partial = 0;

  // While reading, pos is already past the byte whose bits are in use, so with k bits used the
  // position is pos - 1; after 3 bits of byte 0, pos is 1 and logical() is 0.
  uint64_t logical() const { return !writing && k ? pos - 1 : pos; }
  void store(uint8_t b) {
    // Writing past the end grows the data with zeros.
    if (pos >= data.size()) data.resize(pos + 1, 0);
    data[pos++] = b;
  }
  void complete() {
    // Completing writes the pending low k bits as a whole byte, zero-filled above; while reading
    // it only drops the bit state.
    if (writing && k) store(uint8_t(partial & ((1u << k) - 1)));
    k = 0;
    partial = 0;
  }
  // Reading starts at the writer's position: a completed partial byte is read first.
  void to_reading() {
    if (!writing) return;
    uint64_t at = pos;
    complete();
    pos = at;
    writing = false;
  }
  void to_writing() {
    if (writing) return;
    // Writing resumes at the logical position, so a byte that was partly read is overwritten from
    // its start.
    pos = logical();
    writing = true;
    k = 0;
    partial = 0;
  }
  // Whole bytes at the byte position, continuing the bit stream.
  uint32_t get(uint8_t *dest, uint32_t n) {
    if (n == 0) return 0;  // a zero count changes nothing, not even the mode
    to_reading();
    uint32_t got = 0;
    while (got < n && pos < data.size()) {
      uint8_t b = data[pos++];
      // With k bits used, each byte read joins the 8 - k unread high bits of the current byte with
      // the low k bits of the next, so k = 3 gives partial >> 3 | b << 5; k stays the same.
      dest[got++] = k ? uint8_t((partial >> k) | (b << (8 - k))) : b;
      partial = b;
    }
    return got;
  }
  void put(const uint8_t *src, uint32_t n) {
    if (n == 0) return;
    to_writing();
    for (uint32_t i = 0; i < n; ++i) {
      // Pending bits go first: the stored byte is the low 8 bits of src << k | partial, and the
      // top k bits of src stay pending.
      uint32_t v = (uint32_t(src[i]) << k) | partial;
      store(uint8_t(v));
      partial = (v >> 8) & ((1u << k) - 1);
    }
  }
  uint32_t get_bits(uint32_t n) {
    to_reading();
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (k == 0) {
        // At the end of the data the remaining bits read as 0.
        if (pos >= data.size()) break;
        partial = data[pos++];
      }
      v |= ((partial >> k) & 1u) << i;
      k = (k + 1) & 7;
    }
    return v;
  }
  void put_bits(uint32_t value, uint32_t n) {
    to_writing();
    for (uint32_t i = 0; i < n; ++i) {
      partial |= ((value >> i) & 1u) << k;
      if (++k == 8) {
        store(uint8_t(partial));
        k = 0;
        partial = 0;
      }
    }
  }
  void seek(uint64_t to) {
    // Seeking to the current position keeps the bit state; any other target completes it first.
    if (to == logical()) return;
    complete();
    pos = to;
  }
};

std::vector<uint8_t> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OLMFileModel : public testing::TestWithParam<int32_t> {};

TEST_P(OLMFileModel, RandomOperationsAgree) {
  const int32_t buffer = GetParam();
  // Unique per process and per buffer size, and reused for every seed.
  std::string path = testing::TempDir() + "olmfile_model_" + std::to_string(getpid()) + "_" +
                     std::to_string(buffer);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    auto rnd = [&](uint32_t n) { return uint32_t(rng() % n); };
    OLMFile *f = OLMFileCreate(buffer, path.c_str());
    ASSERT_NE(f, nullptr);
    Model m;
    m.writing = true;
    std::string trace;
    for (int step = 0; step < 400; ++step) {
      uint32_t op = rnd(11);
      trace += std::to_string(op) + " ";
      uint8_t a[700], b[700];
      switch (op) {
        case 0: {  // bytes through the bit stream
          // Mostly short runs, and one in four up to 599 bytes, so some runs are longer than most
          // of the buffer sizes.
          uint32_t n = rnd(rnd(4) == 0 ? 600 : 20);
          for (uint32_t i = 0; i < n; ++i) a[i] = uint8_t(rng());
          m.put(a, n);
          ASSERT_EQ(OLMFilePut(f, a, n), n);
          break;
        }
        case 1: {
          uint32_t n = rnd(rnd(4) == 0 ? 600 : 20);
          uint32_t want = m.get(a, n);
          ASSERT_EQ(OLMFileGet(f, b, n), want) << trace;
          ASSERT_EQ(0, memcmp(a, b, want)) << trace;
          break;
        }
        case 2: {
          uint32_t n = 1 + rnd(32), v = uint32_t(rng());
          m.put_bits(v, n);
          OLMFilePutBits(f, v, n);
          break;
        }
        case 3: {
          // Bits past the end are left to the implementation: read only where data remains.
          if (m.logical() + 5 > m.data.size()) break;
          uint32_t n = 1 + rnd(32);
          uint32_t want = m.get_bits(n);
          ASSERT_EQ(OLMFileGetBits(f, n), want) << trace;
          break;
        }
        case 4: {
          // Any target from 0 to the end; OLMFileSetPos returns the logical position from before
          // the seek.
          uint64_t to = rnd(uint32_t(m.data.size()) + 1);
          uint64_t old = m.logical();
          m.seek(to);
          ASSERT_EQ(OLMFileSetPos(f, to), old) << trace;
          break;
        }
        case 5: {
          uint8_t v = uint8_t(rng());
          m.put(&v, 1);
          OLMFilePut8(f, v);
          uint16_t w = uint16_t(rng());
          uint8_t wb[2] = {uint8_t(w), uint8_t(w >> 8)};
          m.put(wb, 2);
          OLMFilePut16(f, w);
          uint32_t d = uint32_t(rng());
          uint8_t db[4] = {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
          m.put(db, 4);
          OLMFilePut32(f, d);
          break;
        }
        case 6: {
          uint8_t v[4] = {0, 0, 0, 0};
          if (m.logical() + 6 > m.data.size()) break;  // five bytes after a partial one
          m.get(v, 4);
          uint32_t want = uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
          ASSERT_EQ(OLMFileGet32(f), want) << trace;
          uint8_t c;
          m.get(&c, 1);
          ASSERT_EQ(OLMFileGet8(f), c) << trace;
          break;
        }
        case 7: {  // whole bytes ignoring the bit stream
          uint32_t n = rnd(40);
          for (uint32_t i = 0; i < n; ++i) a[i] = uint8_t(rng());
          if (n == 0) break;
          // The model writes these bytes with its bit state cleared and then restores it, so the
          // pending bits stay pending around them.
          m.to_writing();
          uint32_t saved_k = m.k, saved_p = m.partial;
          m.k = 0;
          m.partial = 0;
          m.put(a, n);
          m.k = saved_k;
          m.partial = saved_p;
          OLMFilePutNB(f, a, n);
          break;
        }
        case 8:
          m.complete();
          OLMFileByteAlign(f);
          break;
        case 9:
          // Flushing while reading drops the used bits, so the logical position moves to the next
          // byte: after 3 bits of byte 0 it goes from 0 to 1.
          if (m.writing) m.complete();
          else m.k = 0;
          ASSERT_EQ(OLMFileFlush(f, 0), 0);
          break;
        case 10: {
          uint32_t n = 1 + rnd(16);
          m.complete();
          // Rounds up to a multiple of n, so position 10 with n = 4 gives 12; a target past the
          // end is reached by appending zero bytes.
          uint64_t target = (m.logical() + n - 1) / n * n;
          if (target > m.data.size()) {
            m.seek(m.data.size());
            m.to_writing();
            while (m.logical() < target) m.store(0);
          } else {
            m.seek(target);
          }
          OLMFileAlign(f, n);
          break;
        }
      }
      // After every step the position, the size (the data or the logical position, whichever is
      // larger) and the pending bit count must match.
      ASSERT_EQ(OLMFileGetPos(f), m.logical()) << "seed " << seed << ": " << trace;
      ASSERT_EQ(OLMFileSize(f), std::max<uint64_t>(m.data.size(), m.logical())) << trace;
      ASSERT_EQ(OLMFileBitPos(f), m.k) << trace;
    }
    // Pending bits are completed before the file is closed, and then its bytes must equal the
    // model's.
    m.complete();
    ASSERT_EQ(f->write_error, 0u);
    ASSERT_EQ(OLMFileClose(f), 0);
    ASSERT_EQ(slurp(path), m.data) << "seed " << seed << ": " << trace;
  }
  unlink(path.c_str());
}

// Each buffer size runs all seeds, including 0 and a negative size.
INSTANTIATE_TEST_SUITE_P(BufferSizes, OLMFileModel, testing::Values(0, 1, 7, 16, 100, -64, 4096));

}  // namespace
