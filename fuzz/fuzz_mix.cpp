/* Mixes arbitrary bytes as a Zuvo movie of at most 32 frames: tracks 1 and 3 kept, replaced or
 * removed and a track 7 added, at the mix's own rate or the header's, as the input's last byte
 * chooses, with a delay from the byte before it; the result is written into a folder of its own
 * and removed.  The dictionary (fuzz/dicts/fuzz_mix.dict) holds large and small rate words.
 * Seeds (fuzz/seeds/fuzz_mix/) were written with tests/support: a movie of our compressor with
 * tracks 1 and 3, and a version f movie of the container writer with alpha and one track; the
 * first one's copies header_rate and rate_den_* have its rate denominator set to 1, 65,281 and
 * 2^31 - 1 and two bytes behind it that mix tracks 1, 3 and 7 at the header's rate. */
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "compressor/zuvomake.h"
#include "decoder/zuvo_format.h"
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

/* The frame rate the mix gives the movie unless the input asks for the header's.  At 40 frames a
 * second a frame's sound is still a fraction of samples for track 7, and a movie of the seeds'
 * three frames still asks for more than one sound frame of tracks 1 and 7. */
constexpr uint32_t kRate = 40;
/* Movies of more frames only repeat the same paths for longer, each frame with its share of new
 * sound: 32 frames are the 0.75 s of sound the first packet carries (30 frames) and two packets
 * after it. */
constexpr uint32_t kMaxFrames = 32;

/* Word i of the header of the movie at offset; 0 when the input ends before it. */
uint32_t HeaderWord(const uint8_t *data, size_t size, size_t offset, size_t i) {
  const size_t at = offset + 4 * i;
  return size < at + 4 ? 0 : ZuvoLoad32(data + at);
}

/* Whether the header's rate keeps the new sound cheap: a movie of at most a second, or frames so
 * long that a frame of track 1 (16,000 bytes a second, the least) would carry more than a packet
 * may yield, which the mix refuses at once.  Between them a movie only costs time. */
bool CheapRate(uint32_t frames, uint32_t numerator, uint32_t denominator) {
  if (numerator == 0 || denominator == 0) return true;
  const uint64_t least_byte_rate = 16000;
  return uint64_t(frames) * denominator <= numerator ||
         least_byte_rate * denominator > uint64_t(ZUVO_PACKET_MAX_DECODED) * numerator;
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
  const bool header_rate = (plan & 0x10) != 0;
  const uint32_t frames = HeaderWord(data, size, offset, 2);
  if (frames > kMaxFrames) return 0;
  if (header_rate && !CheapRate(frames, HeaderWord(data, size, offset, 7), HeaderWord(data, size, offset, 8))) return 0;
  if (!files.in.Replace(data, size)) return 0;
  const std::string &in = files.in.path(), &out = files.out;
  ZuvoTrackDesc desc[3] = {
      {1, 8000, 16, 1, 30, nullptr, (plan & 1) ? Saw : nullptr},
      {3, 5000, 8, 2, 130, nullptr, (plan & 2) ? Saw : nullptr},
      {7, 11025, 16, 2, uint32_t(plan & 0x40 ? 100 : 0), nullptr, (plan & 4) ? Saw : nullptr},
  };
  /* A mix that fails leaves no file behind: its temporary file is removed as it fails. */
  const uint32_t rate = header_rate ? 0 : kRate;
  if (ZuvoMix(in.c_str(), out.c_str(), offset, rate, 1, delay, 3, desc, nullptr) != 0) {
    unlink(out.c_str());
    unlink(files.temp.c_str());
  }
  return 0;
}
