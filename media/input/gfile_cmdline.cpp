// GFileCommandLine: the input switches of a command line, read and taken out in a fixed
// order, with their encodings and clamps.
#include <cstdint>
#include <cstring>
#include <numeric>

#include "media/input/gfile.h"
#include "util/text_shared.h"

namespace {

int32_t saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

void number(char *line, int32_t *p, char letter, int32_t def) {
  if (p) *p = GetSwitchNum(line, letter, def);
}

// A size: pixels, -1 to keep the aspect ratio, or -m for m times the source, written as the
// per-mille code -(1000 + m x 1000) that GFileOpen takes.
void size(char *line, int32_t *p, char letter) {
  if (!p) return;
  uint32_t num, den;
  GetSwitchFractional(line, letter, &num, &den, 0, 0);
  int64_t n = int32_t(num), d = den;
  if ((n < 0 || d < 0) && n + d != 0 && d != 0) *p = saturate(n * 1000 / d - 1000);
  else if (n && d) *p = saturate(n / d);
  else *p = 0;
}

// Reduces a fraction and brings both parts inside the positive 32-bit range.
void fit(uint64_t n, uint64_t d, int32_t *num, int32_t *den) {
  uint64_t g = std::gcd(n, d);
  if (g > 1) n /= g, d /= g;
  while (n > INT32_MAX || d > INT32_MAX) n >>= 1, d >>= 1;
  *num = int32_t(n);
  *den = int32_t(d ? d : 1);
}

// A rate: frames per second as a fraction, or a negative period in milliseconds (down to
// -1500) or in 1/100000 s.  A negative rate above -1 has no meaning and counts as not given.
void rate(char *line, int32_t *num, int32_t *den, char letter) {
  if (!num || !den) return;
  uint32_t n, d;
  GetSwitchFractional(line, letter, &n, &d, 0, 0);
  *num = int32_t(n);
  *den = int32_t(d);
  if (d == 0) return;
  int64_t sn = int32_t(n), q = sn / int64_t(d);
  uint64_t an = sn < 0 ? uint64_t(-sn) : uint64_t(sn);
  if (q < -1500) fit(uint64_t(d) * 100000, an, num, den);
  else if (q < 0) fit(uint64_t(d) * 1000, an, num, den);
  else if (sn < 0) *num = *den = 0;
}

uint32_t flags_word(char *line) {
  uint32_t z = uint32_t(GetSwitchNum(line, 'Z', 0)), word = 0;
  if (z >= 1000) {
    word |= GFILE_ALPHA;
    z %= 1000;
  }
  if (z >= 200) {
    word |= GFILE_KERNEL_BOX;
    z %= 200;
  } else if (z >= 100) {
    word |= GFILE_KERNEL_TRIANGLE;
    z -= 100;
  }
  word |= z & GFILE_PALETTE_BITS;
  uint32_t f = uint32_t(GetSwitchNum(line, ';', 0));
  if (f % 8 == 1) word |= GFILE_FIELD_FIRST;
  if (f % 8 == 2) word |= GFILE_FIELD_SECOND;
  if (f & 8) word |= GFILE_FIELD_BLEND;
  return word;
}

}  // namespace

void GFileCommandLine(char *line, uint32_t *flags, int32_t *playback_num, int32_t *playback_den,
                      int32_t *output_num, int32_t *output_den, int32_t *median, int32_t *soften,
                      int32_t *level, int32_t *brightness, float *gamma, int32_t *black,
                      int32_t *width, int32_t *height, int32_t *x_offset, int32_t *y_offset,
                      int32_t *window_width, int32_t *window_height, int32_t *first_frame,
                      int32_t *last_frame, uint32_t *interval, uint32_t *first_colour,
                      uint32_t *colour_count, int32_t *reserved_colours, uint8_t *static_colour_mode,
                      uint8_t *dither_mode, char *palette_file) {
  number(line, first_frame, 'S', 0);
  number(line, last_frame, 'E', 0);
  number(line, x_offset, 'X', 0);
  number(line, y_offset, 'Y', 0);
  number(line, window_width, 'W', 0);
  number(line, window_height, 'H', 0);
  size(line, width, '(');
  size(line, height, ')');
  number(line, soften, ':', 0);
  number(line, level, '{', 0);
  number(line, black, '}', 0);
  number(line, brightness, '[', 100);
  number(line, median, '~', 0);
  if (gamma) {
    // The typed value is the reciprocal of the exponent; 0 has none and leaves gamma neutral.
    uint32_t n, d;
    GetSwitchFractional(line, ']', &n, &d, 1, 1);
    *gamma = n ? float(double(d) / double(int32_t(n))) : 1.0f;
  }
  if (flags) *flags = flags_word(line);
  uint32_t count = 256;
  if (colour_count) {
    count = uint32_t(GetSwitchNum(line, 'Q', 256));
    if (count == 0 || count > 256) count = 256;
    *colour_count = count;
  }
  if (first_colour) {
    // A negative first colour would put the range below entry 0: it starts at 0 instead.
    int32_t v = GetSwitchNum(line, 'I', int32_t((256 - count) / 2));
    uint32_t first = v < 0 ? 0 : uint32_t(v);
    if (first + count > 256) first = 256 - count;
    *first_colour = first;
  }
  if (interval) {
    uint32_t u = uint32_t(GetSwitchNum(line, 'U', 0x10000));
    *interval = u == 0 || u > 0x10000 ? 0x10000 : u;
  }
  rate(line, playback_num, playback_den, 'F');
  rate(line, output_num, output_den, 'A');
  number(line, reserved_colours, '$', 0);
  if (dither_mode) *dither_mode = uint8_t(GetSwitchNum(line, 'T', 0));
  if (static_colour_mode) *static_colour_mode = uint8_t(GetSwitchNum(line, 'D', 0));
  if (palette_file) GetSwitchStrN(line, '&', palette_file, GFILE_NAME_SIZE, "");
}
