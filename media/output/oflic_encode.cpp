// The FLIC writer's codings: byte runs, the byte delta of 320 x 200 frames, the word delta and
// the palette packets.
#include "media/output/oflic_encode.h"

#include <cstring>

#include "media/flic_layout.h"

namespace oflic {

namespace {

// A bounded output: once a write does not fit, nothing more is written and full stays set.
struct Sink {
  // start marks where output began for result(), p is the next free byte and end is one past the
  // capacity.
  uint8_t *start, *p, *end;
  bool full = false;

  Sink(uint8_t *out, uint32_t cap) : start(out), p(out), end(out + cap) {}
  uint8_t *reserve(uint32_t n) {
    // Once full is set, even smaller later writes are refused, so the output never holds a gap.
    if (full || uint32_t(end - p) < n) {
      full = true;
      return nullptr;
    }
    uint8_t *at = p;
    p += n;
    return at;
  }
  void byte(uint32_t v) {
    if (uint8_t *at = reserve(1)) *at = uint8_t(v);
  }
  void word(uint32_t v) {
    if (uint8_t *at = reserve(2)) flic::put16(at, v);
  }
  void bytes(const uint8_t *src, uint32_t n) {
    if (uint8_t *at = reserve(n)) memcpy(at, src, n);
  }
  // -1 tells the caller that the coding did not fit in cap.
  int32_t result() const { return full ? -1 : int32_t(p - start); }
};

inline uint16_t word_at(const uint8_t *row, uint32_t i) {
  uint16_t v;
  memcpy(&v, row + 2 * i, 2);
  return v;
}

// Index of the last byte in which the rows differ, or -1 when they are equal.
int32_t last_difference(const uint8_t *a, const uint8_t *b, uint32_t n) {
  uint32_t i = n;
  // Compares from the end, eight bytes at a time while they match, then byte by byte; with n = 20
  // and only byte 5 differing, the steps stop at i = 12, the byte loop goes down to 6, and 5 is
  // returned.
  while (i >= 8) {
    uint64_t x, y;
    memcpy(&x, a + i - 8, 8);
    memcpy(&y, b + i - 8, 8);
    if (x != y) break;
    i -= 8;
  }
  while (i > 0 && a[i - 1] == b[i - 1]) i--;
  return int32_t(i) - 1;
}

void byte_run_row(const uint8_t *row, uint32_t width, Sink *out) {
  // The row's leading packet-count byte is written as 0, not counted.
  out->byte(0);
  uint32_t x = 0;
  while (x < width && !out->full) {
    uint8_t v = row[x];
    uint32_t run = 1;
    while (run < 127 && x + run < width && row[x + run] == v) run++;
    if (run >= 2) {
      out->byte(run);
      out->byte(v);
      x += run;
      continue;
    }
    // A literal stops where a run of two starts; the row's last byte joins it.
    uint32_t n = 1;
    while (n < 127 && x + n < width) {
      uint32_t j = x + n;
      if (j + 1 < width && row[j + 1] == row[j]) break;
      n++;
    }
    // A negative count marks n literal bytes; n = 3 writes 0xFD, then the three bytes.
    out->byte(uint32_t(-int32_t(n)));
    out->bytes(row + x, n);
    x += n;
  }
}

}  // namespace

int32_t encode_byte_run(const uint8_t *frame, uint32_t width, uint32_t height, uint8_t *out,
                        uint32_t cap) {
  Sink sink(out, cap);
  for (uint32_t y = 0; y < height && !sink.full; y++)
    byte_run_row(frame + size_t(y) * width, width, &sink);
  return sink.result();
}

namespace {

constexpr uint32_t kFliWidth = 320, kFliHeight = 200;

bool four_unchanged(const uint8_t *cur, const uint8_t *prev, uint32_t j) {
  // Four unchanged bytes end a packet so that the next packet can skip them.
  return j + 4 <= kFliWidth && memcmp(cur + j, prev + j, 4) == 0;
}
bool four_equal(const uint8_t *cur, uint32_t j) {
  return j + 4 <= kFliWidth && cur[j + 1] == cur[j] && cur[j + 2] == cur[j] && cur[j + 3] == cur[j];
}

// One changed row of a DELTA_FLI chunk; false when its packets cannot be counted in a byte.
bool delta_fli_row(const uint8_t *cur, const uint8_t *prev, uint32_t last, Sink *out) {
  // The packet count is reserved now and filled in at the end; a failed reserve leaves count_at
  // null with the sink full.
  uint8_t *count_at = out->reserve(1);
  uint32_t packets = 0, pos = 0;
  while (pos <= last && !out->full) {
    uint32_t skip = 0;
    while (skip < 255 && cur[pos] == prev[pos]) pos++, skip++;
    out->byte(skip);
    uint32_t n = 1;
    if (four_equal(cur, pos)) {
      uint8_t v = cur[pos];
      while (n < 127 && pos + n <= last && cur[pos + n] == v && !four_unchanged(cur, prev, pos + n)) n++;
      // In DELTA_FLI the signs are the reverse of byte runs: a negative count repeats one byte, a
      // positive count copies literals.
      out->byte(uint32_t(-int32_t(n)));
      out->byte(v);
    } else {
      while (n < 127 && pos + n <= last) {
        uint32_t j = pos + n;
        // A literal stops at four unchanged bytes, or at four equal bytes when at least four
        // remain up to last.
        if (four_unchanged(cur, prev, j) || (last - j + 1 >= 4 && four_equal(cur, j))) break;
        n++;
      }
      out->byte(n);
      out->bytes(cur + pos, n);
    }
    pos += n;
    packets++;
  }
  // More than 255 packets cannot fit the count byte, so the whole coding gives -1.
  if (packets > 255) return false;
  if (count_at) *count_at = uint8_t(packets);
  return true;
}

}  // namespace

// Only rows from the first changed row to the last are coded, and each unchanged row between them
// costs one zero count byte.
int32_t encode_delta_fli(const uint8_t *frame, const uint8_t *prev, uint8_t *out, uint32_t cap) {
  int32_t last[kFliHeight];
  int32_t first_row = -1, last_row = -1;
  for (uint32_t y = 0; y < kFliHeight; y++) {
    last[y] = last_difference(frame + y * kFliWidth, prev + y * kFliWidth, kFliWidth);
    if (last[y] >= 0) {
      if (first_row < 0) first_row = int32_t(y);
      last_row = int32_t(y);
    }
  }
  // An identical frame has no coding here and gives -1, as an overflow does.
  if (first_row < 0) return -1;
  Sink sink(out, cap);
  // Changes only in rows 10 and 12 give a first row of 10 and a row count of 3.
  sink.word(uint32_t(first_row));
  sink.word(uint32_t(last_row - first_row + 1));
  for (int32_t y = first_row; y <= last_row && !sink.full; y++) {
    if (last[y] < 0) {
      sink.byte(0);
      continue;
    }
    if (!delta_fli_row(frame + y * kFliWidth, prev + y * kFliWidth, uint32_t(last[y]), &sink))
      return -1;
  }
  return sink.result();
}

namespace {

struct WordRow {
  const uint8_t *cur, *prev;
  uint32_t words;

  uint16_t at(uint32_t i) const { return word_at(cur, i); }
  bool unchanged(uint32_t i) const { return word_at(cur, i) == word_at(prev, i); }
  // i + 1 < words keeps the second word inside the row.
  bool two_unchanged(uint32_t i) const { return i + 1 < words && unchanged(i) && unchanged(i + 1); }
};

// One changed row of a DELTA_FLC chunk: the packet count, then its packets up to the last
// changed word.
void delta_flc_row(const WordRow &r, uint32_t last, Sink *out) {
  // Two bytes for the packet count, filled in after the packets.
  uint8_t *count_at = out->reserve(2);
  uint32_t packets = 0, pos = 0;
  while (pos <= last && !out->full) {
    uint32_t skip = 0;
    while (skip < 127 && r.unchanged(pos)) pos++, skip++;
    out->byte(skip * 2);
    uint32_t n = 1;
    // A run starts when the next word repeats or only one word is left; words A A B with last = 2
    // give a run of two A, then a run of one B.
    if (pos == last || r.at(pos + 1) == r.at(pos)) {
      uint16_t v = r.at(pos);
      while (n < 127 && pos + n <= last && r.at(pos + n) == v && !r.two_unchanged(pos + n)) n++;
      out->byte(uint32_t(-int32_t(n)));
      // The run's word is copied as stored, keeping the frame's own byte order.
      if (uint8_t *at = out->reserve(2)) memcpy(at, &v, 2);
    } else {
      while (n < 127 && pos + n <= last) {
        uint32_t j = pos + n;
        if (r.two_unchanged(j)) break;
        // A literal stops before three equal words, which a run codes in three bytes instead of
        // six.
        if (j + 2 <= last && r.at(j + 1) == r.at(j) && r.at(j + 2) == r.at(j)) break;
        n++;
      }
      out->byte(n);
      out->bytes(r.cur + 2 * pos, 2 * n);
    }
    pos += n;
    packets++;
  }
  if (count_at) flic::put16(count_at, packets);
}

}  // namespace

int32_t encode_delta_flc(const uint8_t *frame, const uint8_t *prev, uint32_t width,
                         uint32_t height, uint8_t *out, uint32_t cap) {
  Sink sink(out, cap);
  uint8_t *lines_at = sink.reserve(2);
  uint32_t coded = 0, skipped = 0;
  for (uint32_t y = 0; y < height && !sink.full; y++) {
    const uint8_t *cur = frame + size_t(y) * width, *old = prev + size_t(y) * width;
    int32_t last_byte = last_difference(cur, old, width);
    if (last_byte < 0) {
      skipped++;
      continue;
    }
    // Unchanged rows before a coded row become one negative line-skip word, 0x10000 - skipped;
    // three rows give 0xFFFD.
    if (skipped) sink.word(0x10000u - skipped);
    skipped = 0;
    // last_byte / 2 gives the word holding the last changed byte, so byte 7 is word 3.
    delta_flc_row(WordRow{cur, old, width / 2}, uint32_t(last_byte) / 2, &sink);
    coded++;
  }
  // Unchanged rows after the last coded row need no word.
  if (lines_at) flic::put16(lines_at, coded);
  // A frame with no changed row has no DELTA_FLC coding and gives -1, as an overflow does.
  return coded ? sink.result() : -1;
}

// Returns 0 when the palette is unchanged; otherwise it writes a packet count word, then packets
// of a skip byte and a count byte followed by the colours, and returns the bytes written.
uint32_t encode_palette(const uint8_t *palette, const uint8_t *stored, bool whole, uint8_t *out) {
  if (memcmp(palette, stored, 768) == 0) return 0;
  uint8_t *p = out + 2;
  uint32_t packets = 0;
  // The whole palette is one packet with skip 0 and count 0, and the count 0 stands for 256
  // entries.
  if (whole) {
    *p++ = 0;
    *p++ = 0;
    memcpy(p, palette, 768);
    p += 768;
    packets = 1;
  } else {
    uint32_t i = 0, end_of_last = 0;
    while (i < 256) {
      if (memcmp(palette + 3 * i, stored + 3 * i, 3) == 0) {
        i++;
        continue;
      }
      uint32_t start = i;
      while (i < 256 && memcmp(palette + 3 * i, stored + 3 * i, 3) != 0) i++;
      *p++ = uint8_t(start - end_of_last);
      *p++ = uint8_t(i - start);  // 256 entries are written as 0
      memcpy(p, palette + 3 * start, 3 * (i - start));
      p += 3 * (i - start);
      end_of_last = i;
      packets++;
    }
  }
  flic::put16(out, packets);
  return uint32_t(p - out);
}

}  // namespace oflic
