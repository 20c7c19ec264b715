/* The process-wide decoder settings and the last-error text.  Both are unguarded: set them on
 * the thread that opens movies. */
#include <cstring>

#include "decoder/zuvo_video.h"

namespace {
// ZuvoSettingsReset assigns this same initializer, so the two have to change together or a reset
// would give different defaults.
ZuvoDecoderSettings settings = {-1, -1, 1, {0}, -1, -1, nullptr};
char last_error[ZUVO_LAST_ERROR_BYTES];
}  // namespace

extern "C" ZuvoDecoderSettings *ZuvoSettings(void) { return &settings; }

extern "C" void ZuvoSettingsReset(void) {
  settings = ZuvoDecoderSettings{-1, -1, 1, {0}, -1, -1, nullptr};
}

extern "C" void ZuvoOverrideFrameRate(int32_t numerator, int32_t denominator) {
  settings.rate_num = numerator;
  settings.rate_den = denominator;
}

// Stores at most ZUVO_MAX_SELECTED ids, and none when ids is null, then returns the count actually
// stored; ids beyond that count are ignored.
extern "C" uint32_t ZuvoSelectSoundTracks(uint32_t count, const uint32_t *ids) {
  if (count > ZUVO_MAX_SELECTED) count = ZUVO_MAX_SELECTED;
  if (!ids) count = 0;
  for (uint32_t i = 0; i < count; i++) settings.track_ids[i] = ids[i];
  settings.track_count = count;
  return count;
}

// Replaces any selection with the single id 0.
extern "C" void ZuvoSelectDefaultTrack(void) {
  settings.track_count = 1;
  settings.track_ids[0] = 0;
}

extern "C" void ZuvoSetSimulatedReadSpeed(int32_t bytes_per_second) { settings.read_speed = bytes_per_second; }
extern "C" void ZuvoSetReadBufferSize(int32_t bytes) { settings.buffer_size = bytes; }
extern "C" void ZuvoSetReaderOpen(ZuvoReaderOpenFn fn) { settings.reader_open = fn; }

// Null clears the text, and anything longer than ZUVO_LAST_ERROR_BYTES - 1 is cut there, so the
// terminating zero always fits.
extern "C" void ZuvoSetLastError(const char *text) {
  if (!text) text = "";
  size_t n = strnlen(text, ZUVO_LAST_ERROR_BYTES - 1);
  memcpy(last_error, text, n);
  last_error[n] = 0;
}

extern "C" const char *ZuvoGetLastError(void) { return last_error; }
