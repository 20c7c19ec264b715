/* Walking a frame record and the peak data rate over the frame index. */
#include "decoder/zuvo_format.h"
#include "decoder/zuvo_video.h"

// Fields are checked in record order: the sound packets, then the alpha section, then the Y length
// word. pos is 64-bit, so pos + 4 + n cannot wrap even when n is near 2^32. Any return of 0 leaves
// parts untouched, since p is only copied out at the end.
extern "C" int ZuvoFrameWalk(const uint8_t *record, uint32_t size, uint32_t track_count,
                             uint32_t header_flags, int has_y_length, ZuvoFrameParts *parts,
                             uint32_t *packets, uint32_t max_packets) {
  ZuvoFrameParts p = {};
  p.record_bytes = size;
  uint64_t pos = 0;
  for (uint32_t t = 0; t < track_count; t++) {
    if (pos + 4 > size) return 0;
    uint32_t n = ZuvoLoad32(record + pos);
    // P values of 1 to 3 are refused. P = 0 is an empty packet and takes only its own word.
    if (n != 0 && n < 4) return 0; /* a non-empty packet carries its decoded count D */
    if (pos + 4 + uint64_t(n) > size) return 0;
    if (packets && t < max_packets) {
      // The stored span starts at the P word and covers it, so a packet with P = 10 at pos 0 is
      // stored as (0, 14).
      packets[2 * t] = uint32_t(pos);
      packets[2 * t + 1] = 4 + n;
    }
    pos += 4 + uint64_t(n);
  }
  p.plane_offset = uint32_t(pos);
  if (header_flags & ZUVO_HDR_ALPHA) {
    if (pos + 4 > size) return 0;
    uint32_t a = ZuvoLoad32(record + pos);
    if (a < 4 || pos + a > size) return 0;
    p.alpha_offset = uint32_t(pos + 4);
    p.alpha_bytes = a - 4;
    pos += a;
  }
  if (has_y_length) {
    if (pos + 4 > size) return 0;
    uint32_t l = ZuvoLoad32(record + pos);
    if (l < 4 || pos + l > size) return 0;
    p.y_offset = uint32_t(pos + 4);
    p.y_bytes = l - 4;
  } else {
    // Without a length word, the Y part runs from pos to the end of the record.
    p.y_offset = uint32_t(pos);
    p.y_bytes = uint32_t(size - pos);
  }
  if (parts) *parts = p;
  return 1;
}

extern "C" uint32_t ZuvoPeakDataRate(const uint8_t *index, uint32_t n, uint32_t w, uint32_t *first,
                                     uint32_t *all_key) {
  // The index holds n + 1 entries. off(n) is the end of the last record.
  auto off = [index](uint32_t i) { return ZUVO_INDEX_OFFSET(ZuvoLoad32(index + 4ull * i)); };
  uint64_t peak = 0;
  uint32_t at = 0;
  // The loop compares windows of w frames, entries i and i + w, and keeps the first largest byte
  // span. A span whose end offset is not above its start counts as 0.
  if (n > w) {
    for (uint32_t i = 0; i < n - w; i++) {
      uint32_t a = off(i), b = off(i + w);
      uint64_t d = b > a ? uint64_t(b - a) : 0;
      if (d > peak) {
        peak = d;
        at = i;
      }
    }
  }
  // This falls back to the file's average, scaled to w frames. For example, n = 4, w = 10, off(0)
  // = 100 and off(4) = 500 give 400 * 10 / 4 = 1000.
  if (n <= w || peak == 0) {
    at = 0;
    uint32_t a = off(0), b = n ? off(n) : a;
    peak = (n && b > a) ? uint64_t(b - a) * w / n : 0;
    if (peak > 0xFFFFFFFFu) peak = 0xFFFFFFFFu;
  }
  if (first) *first = at;
  if (all_key) {
    uint32_t key = 1;
    // The result stays 1 only while every entry 0 .. n - 1 has bit 0 set. With n = 0 it is 1.
    for (uint32_t i = 0; i < n && key; i++) key = ZuvoLoad32(index + 4ull * i) & ZUVO_INDEX_KEY;
    *all_key = key;
  }
  return uint32_t(peak);
}
