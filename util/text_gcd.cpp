#include "util/olm_text.h"

namespace {
uint32_t gcd(uint32_t a, uint32_t b) {
  while (b) {
    uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}
}  // namespace

#if defined(ZUVO_BUILD_ZUVOMAKE)
// The compressor's form has no zero test: 0/d becomes 0/1 and n/0 becomes 1/0.
void GCDNums(uint32_t *num, uint32_t *den) {
  uint32_t g = gcd(*num, *den);
  if (g == 0) return;
  *num /= g;
  *den /= g;
}
#else
void GCDNums(uint32_t *num, uint32_t *den) {
  if (!num || !den || *num == 0 || *den == 0) return;
  uint32_t g = gcd(*num, *den);
  *num /= g;
  *den /= g;
}
#endif
