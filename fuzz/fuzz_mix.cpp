/* Mixes arbitrary bytes as a Zuvo movie of at most 32 frames: tracks 1 and 3 kept, replaced or
 * removed and a track 7 added, as the input's last byte chooses, with a delay from the byte
 * before it; the result is written into a folder of its own and removed.
 * Seeds (fuzz/seeds/fuzz_mix/) were written with tests/support: a movie of our compressor with
 * tracks 1 and 3, and a version f movie of the container writer with alpha and one track. */
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "compressor/zuvomake.h"
#include "fuzz/fuzz_engine_flags.h"
#include "fuzz/fuzz_memfile.h"

namespace {

// The input is a file in memory; the mix writes its output beside it, on one core.
struct Files {
  Files() { ZuvoMakeSetMaxCPUs(1); }
  FuzzFolder folder{"fuzz_mix"};
  FuzzMemFile in{folder, "in.zuv"};
  std::string out = folder.path() + "/out.zuv";
  std::string temp = out + ".tmp";  /* where a mix whose move failed leaves its output */
};

/* The frame rate the mix gives the movie, its own so that a damaged header rate cannot ask for
 * hours of new sound.  At 40 frames a second a frame's sound is still a fraction of samples for
 * track 7, and a movie of the seeds' three frames still asks for more than one sound frame of
 * tracks 1 and 7. */
constexpr uint32_t kRate = 40;
/* Movies of more frames only repeat the same paths for longer, each frame with its share of new
 * sound: 32 frames are the 0.75 s of sound the first packet carries (30 frames) and two packets
 * after it. */
constexpr uint32_t kMaxFrames = 32;

/* The frame count in the header of the movie at offset; 0 when the input ends before it. */
uint32_t FramesOf(const uint8_t *data, size_t size, size_t offset) {
  const size_t at = offset + 8;
  if (size < at + 4) return 0;
  return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
}

uint32_t Saw(void *, void *, void *buffer, uint32_t bytes) {
  int16_t *s = static_cast<int16_t *>(buffer);
  for (uint32_t i = 0; i < bytes / 2; i++) s[i] = int16_t(i * 97);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  FuzzPrependFlag(argc, argv, kFastInputsFirst);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Files files;
  uint8_t plan = size ? data[size - 1] : 0;
  int32_t delay = size > 1 ? int8_t(data[size - 2]) : 0;
  const size_t offset = (plan & 8) ? 4 : 0;
  if (FramesOf(data, size, offset) > kMaxFrames) return 0;
  if (!files.in.Replace(data, size)) return 0;
  const std::string &in = files.in.path(), &out = files.out;
  ZuvoTrackDesc desc[3] = {
      {1, 8000, 16, 1, 30, nullptr, (plan & 1) ? Saw : nullptr},
      {3, 5000, 8, 2, 130, nullptr, (plan & 2) ? Saw : nullptr},
      {7, 11025, 16, 2, uint32_t(plan & 0x40 ? 100 : 0), nullptr, (plan & 4) ? Saw : nullptr},
  };
  /* A mix that fails leaves no file behind: its temporary file is removed as it fails. */
  if (ZuvoMix(in.c_str(), out.c_str(), offset, kRate, 1, delay, 3, desc, nullptr) != 0) {
    unlink(out.c_str());
    unlink(files.temp.c_str());
  }
  return 0;
}
