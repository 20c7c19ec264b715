/* Opens arbitrary bytes as an AVI file and reads it as the conversion layer does: the file
 * record, every stream's information and format, the first frames through a frame getter (in
 * order, then backwards, then into 32-bit pixels), and every stream's samples in pieces.
 * Seeds (fuzz/seeds/fuzz_avi/) are fixtures of tests/avi/make_avi_fixtures.py (uncompressed,
 * bit fields, RLE8, RLE4, palette changes, PCM without idx1 and with 'rec ' lists), a file
 * of our writer with a 24 KB RIFF limit (OpenDML, 8-bit with palette changes and PCM), and two
 * Motion JPEG files of tests/avi/mjpeg_tools.py (frames without Huffman tables; two fields per
 * frame, written by mjpegtools). */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_engine_flags.h"
#include "fuzz/fuzz_memfile.h"
#include "platform/avi/avi.h"

namespace {

/* What one input may make the frame getter and the reader do.  Every path is reached by small
 * pictures and short streams (the seeds have at most 12 frames of 12,288 pixels); larger ones
 * only repeat the same code for longer.  A getter's picture of 16,384 pixels (64 KB at 32 bits)
 * still comes from the allocator's pools instead of pages mapped and faulted in per input. */
constexpr int32_t kFrames = 32; /* read in order, then some again backwards */
constexpr uint64_t kMaxFramePixels = 1u << 14;
constexpr int kReads = 256;

/* The width (at 4) or height (at 8) of a picture format, without its sign. */
uint64_t side(const std::vector<uint8_t> &format, size_t at) {
  const int32_t v = int32_t(uint32_t(format[at]) | uint32_t(format[at + 1]) << 8 |
                            uint32_t(format[at + 2]) << 16 | uint32_t(format[at + 3]) << 24);
  return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
}

/* True when a picture format asks for more pixels than a frame getter is opened for. */
bool too_large(const std::vector<uint8_t> &format) {
  return format.size() >= 12 && side(format, 4) * side(format, 8) > kMaxFramePixels;
}

/* The frames again straight into 32-bit pixels of the format's size, as the generic input
 * takes Motion JPEG frames, offering a second place for sure ones. */
void get_frames_into(PGETFRAME g, const std::vector<uint8_t> &format, int32_t start, int32_t frames) {
  if (format.size() < 12) return;
  const int32_t w = int32_t(side(format, 4)), h = int32_t(side(format, 8));
  static std::vector<uint8_t> pixels(kMaxFramePixels * 4), sure(kMaxFramePixels * 4); /* only written */
  for (int32_t i = 0; i < frames; i++) AVIStreamGetFrameInto(g, start + i, pixels.data(), sure.data(), 4 * w, w, h);
}

void read_stream(PAVISTREAM s) {
  AVISTREAMINFOA info;
  AVIStreamInfoA(s, &info, sizeof info);
  int32_t size = 0;
  AVIStreamReadFormat(s, AVIStreamStart(s), nullptr, &size);
  std::vector<uint8_t> format(size_t(size > 0 && size < (1 << 20) ? size : 0));
  AVIStreamReadFormat(s, AVIStreamStart(s) + AVIStreamLength(s) - 1, format.data(), &size);
  int32_t start = AVIStreamStart(s), length = AVIStreamLength(s);
  if (info.fccType != streamtypeVIDEO || !too_large(format)) {
    if (PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr)) {
      int32_t frames = length < kFrames ? length : kFrames;
      for (int32_t i = 0; i < frames; i++) AVIStreamGetFrame(g, start + i);
      for (int32_t i = frames - 1; i >= 0 && i >= frames - 16; i -= 3) AVIStreamGetFrame(g, start + i);
      get_frames_into(g, format, start, frames);
      AVIStreamGetFrameClose(g);
    }
  }
  static uint8_t buf[4093]; /* only written */
  int32_t pos = start, bytes, read;
  for (int k = 0; k < kReads; k++) {
    AVIStreamRead(s, pos, 1, nullptr, 0, &bytes, &read);
    if (AVIStreamRead(s, pos, 1000, buf, int32_t(sizeof buf), &bytes, &read) || !read) break;
    pos += read;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FuzzFolder folder("fuzz_avi_");
  static FuzzMemFile input(folder, "in.avi");
  if (!input.Replace(data, size)) return 0;
  PAVIFILE file;
  if (AVIFileOpenA(&file, input.path().c_str(), OF_READ, nullptr)) return 0;
  AVIFILEINFOA fi;
  AVIFileInfoA(file, &fi, sizeof fi);
  for (int32_t i = 0;; i++) {
    PAVISTREAM s;
    int32_t r = AVIFileGetStream(file, &s, 0, i);
    if (r == AVIERR_NODATA) break;
    if (r) continue;
    read_stream(s);
    AVIStreamRelease(s);
  }
  AVIFileRelease(file);
  return 0;
}
