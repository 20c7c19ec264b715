/* Opens arbitrary bytes as an AVI file and reads it as the conversion layer does: the file
 * record, every stream's information and format, every frame through a frame getter (in order,
 * then backwards), and every stream's samples in pieces.
 * Seeds (fuzz/seeds/fuzz_avi/) are fixtures of tests/avi/make_avi_fixtures.py (uncompressed,
 * bit fields, RLE8, RLE4, palette changes, PCM without idx1 and with 'rec ' lists), a file
 * of our writer with a 24 KB RIFF limit (OpenDML, 8-bit with palette changes and PCM), and two
 * Motion JPEG files of tests/avi/mjpeg_tools.py (frames without Huffman tables; two fields per
 * frame, written by mjpegtools). */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_memfile.h"
#include "platform/avi/avi.h"

namespace {

void read_stream(PAVISTREAM s) {
  AVISTREAMINFOA info;
  AVIStreamInfoA(s, &info, sizeof info);
  int32_t size = 0;
  AVIStreamReadFormat(s, AVIStreamStart(s), nullptr, &size);
  std::vector<uint8_t> format(size_t(size > 0 && size < (1 << 20) ? size : 0));
  AVIStreamReadFormat(s, AVIStreamStart(s) + AVIStreamLength(s) - 1, format.data(), &size);
  int32_t start = AVIStreamStart(s), length = AVIStreamLength(s);
  if (PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr)) {
    for (int32_t i = 0; i < length && i < 512; i++) AVIStreamGetFrame(g, start + i);
    for (int32_t i = length - 1; i >= 0 && i >= length - 16; i -= 3) AVIStreamGetFrame(g, start + i);
    AVIStreamGetFrameClose(g);
  }
  std::vector<uint8_t> buf(4093);
  int32_t pos = start, bytes, read;
  for (int k = 0; k < 4096; k++) {
    AVIStreamRead(s, pos, 1, nullptr, 0, &bytes, &read);
    if (AVIStreamRead(s, pos, 1000, buf.data(), int32_t(buf.size()), &bytes, &read) || !read) break;
    pos += read;
  }
}

}  // namespace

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
