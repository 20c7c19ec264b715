/* Makes small Zuvo movies with our own compressor for tests: a moving picture and, per track,
 * a tone whose samples the test can compute again.  Never shipped. */
#ifndef ZUVO_TESTS_SUPPORT_MOVIE_MAKER_H
#define ZUVO_TESTS_SUPPORT_MOVIE_MAKER_H

#include <cstdint>
#include <string>
#include <vector>

struct ZuvoTestTrack {
  uint32_t id = 0;
  uint32_t rate = 11025;
  uint32_t bits = 16;
  uint32_t channels = 1;
  uint32_t quality = 40; /* below 100 the DCT variant, else the DFT variant */
};

struct ZuvoTestMovie {
  uint32_t width = 48, height = 32;
  uint32_t frames = 40;
  uint32_t key_interval = 0; /* 0: only the first frame is a key frame */
  uint32_t rate_num = 10, rate_den = 1;
  uint32_t mode = 0;         /* ZuvoMake's mode number */
  std::vector<ZuvoTestTrack> tracks;
};

/* Sample `index` (per channel) of channel c of the tone that track `id` carries. */
int16_t ZuvoTestSample(uint32_t id, uint32_t rate, uint64_t index, uint32_t channel);
/* Interleaved 16-bit samples from sample `first` on, `count` per channel. */
std::vector<int16_t> ZuvoTestTone(uint32_t id, uint32_t rate, uint32_t channels, uint64_t first, uint64_t count);
/* Frame k (0-based) of the movie's picture, width x height BGRA pixels. */
std::vector<uint32_t> ZuvoTestPicture(uint32_t width, uint32_t height, uint32_t k);
/* Compresses the movie to path; false (with the compressor's message in *error) on failure. */
bool ZuvoMakeTestMovie(const std::string &path, const ZuvoTestMovie &movie, std::string *error = nullptr);

#endif
