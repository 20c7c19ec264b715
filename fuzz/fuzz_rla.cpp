/* Opens arbitrary bytes as an RLA or RPF still and decodes it into a buffer of exactly the
 * size that the reader announces.
 * Seeds (fuzz/seeds/fuzz_rla/) are stills of tests/readers/make_rla_fixtures.py: plain, a
 * matte with depth, U and V alone, depth with U, V and normals, and a skipped channel with
 * two mattes. */
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "media/readers/rla.h"

namespace {
int memfd = -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (memfd < 0) memfd = memfd_create("fuzz_rla", 0);
  if (memfd < 0 || ftruncate(memfd, 0) != 0 || pwrite(memfd, data, size, 0) != ssize_t(size)) return 0;
  char name[64];
  snprintf(name, sizeof name, "/proc/self/fd/%d", memfd);
  RLAFile *rla = RLAOpen(name);
  if (!rla) return 0;
  std::vector<uint8_t> out(size_t(rla->output_width) * rla->height * 4);
  RLAGetFrame(rla, out.data(), int32_t(rla->output_width * 4));
  RLAClose(rla);
  return 0;
}
