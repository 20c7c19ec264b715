// Writes a movie through the AVI calls in the order the output files use them: the video stream
// first (compressed when the profile asks for it), the sound stream created after the first
// frame, a format and a frame per video frame, the sound running three quarters of a second
// ahead.  Frames come from a caller's function.
#ifndef ZUVO_TESTS_AVI_MOVIE_WRITER_H
#define ZUVO_TESTS_AVI_MOVIE_WRITER_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/avi/avi.h"

namespace avi_test {

struct MovieSpec {
  uint32_t width = 16, height = 8, bits = 24, frames = 10;
  uint32_t rate = 15, scale = 1;
  uint32_t sound_rate = 0;  // 16-bit stereo at this rate; 0 for none
};

// A frame: bottom-up rows padded to 4 bytes; for 8 bits also a palette of 256 blue, green, red,
// 0 entries.
struct MovieFrame {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
};

inline uint32_t row_bytes(uint32_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// Writes the movie; returns the sound bytes written, or -1 when a call failed.  compressed
// tells whether a compressed stream was made.
inline int64_t write_movie(const std::string &path, const MovieSpec &m,
                           const std::function<void(uint32_t, MovieFrame *)> &frame,
                           const std::function<uint8_t(uint64_t)> &sound_byte, bool *compressed) {
  PAVIFILE file;
  if (AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr)) return -1;
  AVISTREAMINFOA vi{};
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = ZUVO_FOURCC('M', 'S', 'V', 'C');
  vi.dwScale = m.scale;
  vi.dwRate = m.rate;
  vi.dwSuggestedBufferSize = row_bytes(m.width, m.bits) * m.height;
  vi.rcFrame = ZuvoWinRect{0, 0, int32_t(m.width), int32_t(m.height)};
  PAVISTREAM video, sound = nullptr, written;
  if (AVIFileCreateStreamA(file, &video, &vi)) return -1;
  AVICOMPRESSOPTIONS opts{};
  opts.dwQuality = 9999;
  AVICOMPRESSOPTIONS *list[1] = {&opts};
  PAVISTREAM streams[1] = {video};
  if (AVISaveOptions(nullptr, 0, 1, streams, list) != 1) return -1;
  PAVISTREAM comp = nullptr;
  *compressed = AVIMakeCompressedStream(&comp, video, &opts, nullptr) == AVIERR_OK;
  written = *compressed ? comp : video;
  uint32_t colours = m.bits == 8 ? 256 : 0;
  std::vector<uint8_t> format(40 + 4 * colours);
  BITMAPINFOHEADER h{40, int32_t(m.width), int32_t(m.height), 1, uint16_t(m.bits), BI_RGB,
                     row_bytes(m.width, m.bits) * m.height, 0, 0, colours, 0};
  memcpy(format.data(), &h, 40);
  const uint32_t block = 4, per_sec = m.sound_rate * block;
  uint64_t lead = 0, sound_written = 0;
  int64_t result = 0;
  MovieFrame f;
  for (uint32_t i = 0; i < m.frames; i++) {
    frame(i, &f);
    if (colours) memcpy(format.data() + 40, f.palette.data(), 1024);
    if (AVIStreamSetFormat(written, int32_t(i), format.data(), int32_t(format.size()))) return -1;
    int32_t n = 0, bytes = 0;
    if (AVIStreamWrite(written, int32_t(i), 1, f.pixels.data(), int32_t(f.pixels.size()), AVIIF_KEYFRAME,
                       &n, &bytes) || n != 1)
      return -1;
    if (!m.sound_rate) continue;
    if (!sound) {
      AVISTREAMINFOA ai{};
      ai.fccType = streamtypeAUDIO;
      ai.dwScale = ai.dwSampleSize = block;
      ai.dwRate = per_sec;
      ai.dwInitialFrames = (3 * m.sound_rate / 4 + 3) & ~3u;
      lead = uint64_t(ai.dwInitialFrames) * block;
      if (AVIFileCreateStreamA(file, &sound, &ai)) return -1;
    }
    uint64_t due = lead + uint64_t(per_sec) * (i + 1) * m.scale / m.rate;
    std::vector<uint8_t> buf(size_t(due - sound_written) / block * block);
    for (size_t k = 0; k < buf.size(); k++) buf[k] = sound_byte(sound_written + k);
    WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, m.sound_rate, per_sec, uint16_t(block), 16, 0};
    if (AVIStreamSetFormat(sound, int32_t(sound_written / block), &wf, sizeof wf)) return -1;
    if (AVIStreamWrite(sound, int32_t(sound_written / block), int32_t(buf.size() / block), buf.data(),
                       int32_t(buf.size()), 0, &n, &bytes) ||
        size_t(bytes) != buf.size())
      return -1;
    sound_written += buf.size();
    result = int64_t(sound_written);
  }
  if (comp) AVIStreamRelease(comp);
  AVIStreamRelease(video);
  if (sound) AVIStreamRelease(sound);
  AVIFileRelease(file);
  return result;
}

}  // namespace avi_test

#endif
