/* Opens arbitrary bytes as a FLIC file and reads it as the generic input does: the frames in
 * order (and on past the last, back to frame 1), then by number: beyond the end, the middle
 * twice and frame 1.
 * Seeds (fuzz/seeds/fuzz_flic/): anim.fli, odd.flc and even.flc of tests/media/flic_tool.py
 * (every chunk kind of the published layout, odd widths), and ring.flc, 12 frames of
 * tests/media/flic_movie.h at 48x30 written by our writer (word deltas, palette packets, the
 * ring frame). */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_engine_flags.h"
#include "fuzz/fuzz_memfile.h"
#include "media/readers/flic.h"

namespace {

// The reader opens files by name: each input goes into one file in memory under that name.
struct Input {
  FuzzFolder folder{"fuzz_flic_"};
  FuzzMemFile file{folder, "in.flc"};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Input input;
  if (!input.file.Replace(data, size)) return 0;
  const std::string &path = input.file.path();
  FlicFile *r = OLMFlicOpen(path.c_str());
  if (!r) return 0;
  /* Pictures of up to 8192 x 8192 open, and a file may hold 65,535 frames; every path of the
   * reader is reached by small pictures and short files (the seeds: 12 frames of 48 x 30 at
   * most), so one input reads at most 32 frames of 2^16 pixels: more only takes longer. */
  if (uint64_t(r->padded_width) * r->padded_height > (1u << 16)) {
    OLMFlicClose(r);
    return 0;
  }
  std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
  uint32_t frames = r->frame_count < 32 ? r->frame_count : 32;
  for (uint32_t i = 0; i <= frames; i++) {
    const uint32_t before = r->frames_decoded;
    OLMFlicGetNext(r, buf.data());
    /* a frame that is not there (a file cut short) leaves the reader as it was: asking again
     * only repeats the same failed read */
    if (before < r->frame_count && r->frames_decoded == before) break;
  }
  for (uint32_t target : {frames + 2, frames / 2, frames / 2, 1u}) OLMFlicGoto(r, target, buf.data());
  OLMFlicClose(r);
  return 0;
}
