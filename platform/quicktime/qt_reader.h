// What the QTFile and QTSFile records point at: the parsed movie and the reader's buffers.
#ifndef ZUVO_PLATFORM_QUICKTIME_QT_READER_H
#define ZUVO_PLATFORM_QUICKTIME_QT_READER_H

#include <cstdint>
#include <vector>

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_sound.h"
#include "platform/quicktime/qt_video.h"

struct QTMovie {
  zuvo_qt::Movie movie;
  zuvo_qt::VideoFormat video;
  zuvo_qt::SoundFormat sound;
  std::vector<uint8_t> sample;   // bytes of the last sample or chunk piece read
  std::vector<uint8_t> scratch;  // decoder rows
  int64_t drawn = -1;            // sample in the pixels; -1 none, -2 a blank frame
  // Sound: the first media sample frame of each chunk, and where the media shows.
  std::vector<uint64_t> chunk_frames;
  uint64_t media_frames = 0;     // sample frames that the chunks hold
  uint64_t lead_in = 0;          // sample frames of silence before the media
  uint64_t media_start = 0;      // first media sample frame shown

  ~QTMovie() { zuvo_qt::close_movie(&movie); }
};

namespace zuvo_qt {

// a x b / c in 128 bits, saturated to 64.
uint64_t muldiv(uint64_t a, uint64_t b, uint64_t c);
// Reduces a fraction and halves both parts until each fits 32 bits.
void reduce_rate(uint64_t num, uint64_t den, uint32_t *out_num, uint32_t *out_den);

}  // namespace zuvo_qt

#endif
