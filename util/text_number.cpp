/*
 * Converts numbers to and from text. atofr reads a signed decimal, optionally divided by a second
 * one after ';', into a reduced fraction through read_decimal and GCDNums. U32toa and CommaNum
 * write digits, and U32toa returns the terminator so that GetElapsedTime can append to it. None of
 * the functions keeps state.
 */
#include <cctype>

#include "util/olm_text.h"
#include "util/text_internal.h"

using namespace olm_text;

namespace {

uint64_t gcd64(uint64_t a, uint64_t b) {
  while (b) {
    uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Digits, optionally '.' and more digits, as a reduced fraction.  Integer digits that would
// overflow 32 bits are not taken; fraction digits that would are consumed and dropped.
const char *read_decimal(const char *p, uint32_t *num, uint32_t *den) {
  uint32_t n = 0, d = 1;
  while (is_digit(*p)) {
    uint32_t digit = uint32_t(*p - '0');
    // n * 10 + digit fits in 32 bits exactly when n <= (0xFFFFFFFF - digit) / 10: after 429496729
    // a 5 is taken, giving 4294967295, but a 6 is not and stays unread.
    if (n > (0xFFFFFFFFu - digit) / 10u) break;
    n = n * 10u + digit;
    ++p;
  }
  if (*p == '.') {
    ++p;
    bool full = false;
    while (is_digit(*p)) {
      uint32_t digit = uint32_t(*p - '0');
      // Once one digit is refused, every later one is skipped too, so the leading fraction digits
      // are kept and p still passes all of them.
      if (full || n > (0xFFFFFFFFu - digit) / 10u || d > 0xFFFFFFFFu / 10u) {
        full = true;
      } else {
        n = n * 10u + digit;
        d *= 10u;
      }
      ++p;
    }
  }
  GCDNums(&n, &d);
  *num = n;
  *den = d;
  return p;
}

}  // namespace

const char *atofr(const char *text, uint32_t *num, uint32_t *den) {
  uint32_t n = 0, d = 1;
  const char *p = text;
  if (p && (is_digit(*p) || *p == '.' || *p == '-')) {
    bool neg = *p == '-';
    if (neg) ++p;
    p = read_decimal(p, &n, &d);
    // A ';' divides by the next decimal: 3;2 is (3/1) / (2/1) = 3/2.
    if (*p == ';') {
      ++p;
      if (is_digit(*p)) {
        uint32_t dn, dd;
        p = read_decimal(p, &dn, &dd);
        // (n / d) / (dn / dd), the products in 64 bits and reduced before they are cut.
        uint64_t a = uint64_t(n) * dd, b = uint64_t(d) * dn;
        if (a && b) {
          uint64_t g = gcd64(a, b);
          a /= g;
          b /= g;
        }
        n = uint32_t(a);
        d = uint32_t(b);
        GCDNums(&n, &d);
      }
    }
    // A zero divisor leaves d at 0: 1;0 gives a = 1 and b = 0, so the result becomes 1/1.
    if (d == 0) d = 1;
    if (neg) n = 0u - n;
  }
  if (num) *num = n;
  if (den) *den = d;
  return p;
}

char *U32toa(char *dest, uint32_t value) {
  char digits[12];
  int n = 0;
  // The value prints as signed 32-bit: 0xFFFFFFFF gives -1, and 0u - value gives 2147483648 for
  // 0x80000000.
  bool neg = int32_t(value) < 0;
  uint32_t v = neg ? 0u - value : value;
  do {
    digits[n++] = char('0' + v % 10u);
    v /= 10u;
  } while (v);
  char *p = dest;
  if (neg) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return p;
}

int32_t atoU32(const char *text) {
  if (!text) return 0;
  const char *p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  uint32_t v = 0;
  while (is_digit(*p)) v = v * 10u + uint32_t(*p++ - '0');
  return int32_t(neg ? 0u - v : v);
}

char *findchar(const char *text, char c) {
  if (!text) return nullptr;
  for (const char *p = text;; ++p) {
    if (*p == c) return const_cast<char *>(p);
    if (!*p) return nullptr;
  }
}

char *CommaNum(char *dest, uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10u);
    value /= 10u;
  } while (value);
  char *p = dest;
  for (int i = n - 1; i >= 0; --i) {
    *p++ = digits[i];
    // A comma follows each digit that has a multiple of three digits after it, so 1234567 gives
    // 1,234,567.
    if (i > 0 && i % 3 == 0) *p++ = ',';
  }
  *p = 0;
  return dest;
}

uint32_t MakeFrameRate(int32_t rate) {
  if (rate == 0) return 0;
  int64_t r = rate;
  int64_t period;
  // Rates below -1500 are the period itself, other negative rates are multiplied by 100, and
  // positive ones divide 100000; results under 5 become 5. So -2000 gives 2000, -10 gives 1000 and
  // 25 gives 4000.
  if (r < -1500) period = -r;
  else if (r < 0) period = r * -100;
  else period = 100000 / r;
  return period < 5 ? 5u : uint32_t(period);
}

char *GetElapsedTime(char *dest, uint32_t ms) {
  struct Unit {
    uint32_t value;
    const char *word;
  } first, second;
  // Under a minute one unit is written, from a minute on two: 1500 gives 1 second, 61000 gives 1
  // minute 1 second, 3723000 gives 1 hour 2 minutes.
  int units = 2;
  if (ms < 1000) {
    first = {ms, " millisecond"};
    units = 1;
  } else if (ms < 60000) {
    first = {ms / 1000, " second"};
    units = 1;
  } else if (ms < 3600000) {
    first = {ms / 60000, " minute"};
    second = {(ms % 60000) / 1000, " second"};
  } else {
    first = {ms / 3600000, " hour"};
    second = {(ms % 3600000) / 60000, " minute"};
  }
  char *p = U32toa(dest, first.value);
  std::strcpy(p, first.word);
  p += std::strlen(p);
  if (units == 1) {
    if (first.value != 1) std::strcpy(p, "s");
    return dest;
  }
  std::strcpy(p, first.value != 1 ? "s " : " ");
  p += std::strlen(p);
  p = U32toa(p, second.value);
  std::strcpy(p, second.word);
  if (second.value != 1) std::strcat(p, "s");
  return dest;
}
