/*
 * Drives the compressor to make a deterministic test movie. Each audio track is fed by ReadTone,
 * which generates a tone from the track id and keeps its own position. Each video frame comes from
 * ZuvoTestPicture, so a test can recompute the expected samples and pixels. Error text from the
 * compressor's status callback is captured through a file-scope pointer, which is set only while
 * ZuvoMakeTestMovie runs.
 */
#include "tests/support/zuvo_movie_maker.h"

#include <cmath>
#include <cstring>

#include "compressor/zuvomake.h"

namespace {

struct ToneSource {
  ZuvoTestTrack track;
  // Advancing this position lets successive callback reads continue the tone where the last read
  // stopped.
  uint64_t next = 0; /* next sample per channel */
};

// Converts the byte request into samples per channel at two bytes each, and returns the bytes
// produced. Stereo with 4000 bytes gives 1000 samples per channel, 2000 values, and a return of
// 4000.
uint32_t ReadTone(void *, void *user, void *buffer, uint32_t bytes) {
  ToneSource *s = static_cast<ToneSource *>(user);
  uint32_t n = bytes / (2 * s->track.channels);
  std::vector<int16_t> pcm = ZuvoTestTone(s->track.id, s->track.rate, s->track.channels, s->next, n);
  std::memcpy(buffer, pcm.data(), pcm.size() * 2);
  s->next += n;
  return uint32_t(pcm.size() * 2);
}

// Points at ZuvoMakeTestMovie's local message only for the length of that call, and is reset
// before it returns.
std::string *status_error = nullptr;

// Keeps only error-type messages, and a later error overwrites an earlier one. Returning 0 does
// not depend on the message.
int Status(uint32_t type, ZuvoMakeState *, const char *text) {
  if (type == ZUVO_STATUS_ERROR && status_error) *status_error = text;
  return 0;
}

}  // namespace

// For id 0, channel 0 the base frequency is 220 Hz; id 6, channel 1 gives 220·2 + 110 = 550 Hz.
// The two amplitudes add to at most 8000, so the rounded result fits in int16.
int16_t ZuvoTestSample(uint32_t id, uint32_t rate, uint64_t index, uint32_t channel) {
  double t = double(index) / rate;
  double f = 220.0 * (1 + id % 5) + 110.0 * channel;
  return int16_t(std::lround(6000 * std::sin(2 * M_PI * f * t) + 2000 * std::sin(2 * M_PI * 3.1 * f * t)));
}

// Returns count × channels values, interleaved with the channel varying fastest.
std::vector<int16_t> ZuvoTestTone(uint32_t id, uint32_t rate, uint32_t channels, uint64_t first, uint64_t count) {
  std::vector<int16_t> out;
  out.reserve(count * channels);
  for (uint64_t i = 0; i < count; i++)
    for (uint32_t c = 0; c < channels; c++) out.push_back(ZuvoTestSample(id, rate, first + i, c));
  return out;
}

std::vector<uint32_t> ZuvoTestPicture(uint32_t w, uint32_t h, uint32_t k) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      /* a diagonal pattern that moves two pixels a frame, over a slowly changing ground */
      uint32_t u = (x + 2 * k) % w, v = (y + k) % h;
      uint32_t b = (u * 5 + v * 3) & 255, g = ((u ^ v) * 7 + k * 3) & 255, r = (v * 9 + k) & 255;
      // Alpha is always 0xFF; blue sits in the low byte, red at bits 16..23.
      px[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

bool ZuvoMakeTestMovie(const std::string &path, const ZuvoTestMovie &m, std::string *error) {
  std::vector<ToneSource> sources(m.tracks.size());
  std::vector<ZuvoTrackDesc> desc(m.tracks.size());
  for (size_t t = 0; t < m.tracks.size(); t++) {
    sources[t].track = m.tracks[t];
    const ZuvoTestTrack &tr = m.tracks[t];
    desc[t] = ZuvoTrackDesc{tr.id, tr.rate, tr.bits, tr.channels, tr.quality, &sources[t], ReadTone};
  }
  std::string message;
  status_error = &message;
  ZuvoMakeSetMaxCPUs(1); /* small pictures: worker threads would cost more than they give */
  // The stride is width × 4 because each pixel is one 32-bit word.
  ZuvoMakeState *s = ZuvoMake(path.c_str(), int32_t(m.width * 4), m.width, m.height, m.frames, m.key_interval,
                              m.mode, m.rate_num, m.rate_den, uint32_t(desc.size()), desc.data(), 4, Status);
  // Success requires both a state from ZuvoMake and no error text reported during the run.
  bool ok = s != nullptr;
  for (uint32_t k = 0; s && k < m.frames; k++) {
    std::vector<uint32_t> px = ZuvoTestPicture(m.width, m.height, k);
    ZuvoMakePutVideo(s, 600, 6000, k == 0, px.data());
  }
  if (s) ZuvoMakeClose(s, 0);
  // Cleared here, so a later status callback cannot write into the local message after it goes out
  // of scope.
  status_error = nullptr;
  if (!message.empty()) ok = false;
  // *error is written even on success, when it receives an empty string.
  if (error) *error = message;
  return ok;
}
