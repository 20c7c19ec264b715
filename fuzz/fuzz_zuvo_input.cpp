/* Opens arbitrary bytes as a Zuvo movie from memory and reads it as the conversion layer does:
 * every track's sound extracted frame by frame with picture decoding off, key-frame searches,
 * and seeks to frames chosen by the input's last bytes, each followed by a decode.
 * Seeds (fuzz/seeds/fuzz_zuvo_input/) are small movies made by our compressor through
 * tests/support/zuvo_movie_maker: key intervals 1 and 3, 16-bit stereo and 8-bit mono tracks;
 * cut_two_tracks_keys3 is two_tracks_keys3 cut short inside its fifth frame record (it opens
 * with four frames).  The sound of at most 16 frames is extracted per track: the seeds have 6
 * frames, and more frames only repeat the same paths for longer. */
#include <cstddef>
#include <cstdint>

#include "decoder/zuvo_playback.h"
#include "fuzz/fuzz_engine_flags.h"
#include "media/zuvo/zuvo_input.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* The sound is only written, so one buffer serves the whole run.  A track's part of it, of
   * the announced size against damaged decoded counts but at most 64 KB (more only costs time),
   * ends where the array ends: a write past it is an overflow of the array. */
  static uint8_t sound[1 << 16];
  ZuvoSettingsReset();
  ZuvoVideo *v = ZuvoOpenMemory(data, size, ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS);
  if (!v) return 0;
  uint32_t tracks = v->track_count < 4 ? v->track_count : 4;
  for (uint32_t t = 0; t < tracks; t++) {
    ZuvoExtractTrack *x = ZuvoExtractOpen(v, t);
    if (!x) continue;
    const uint32_t capacity = x->buffer_size < sizeof sound ? x->buffer_size : uint32_t(sizeof sound);
    uint8_t *buffer = sound + sizeof sound - capacity;
    ZuvoSetVideoDecoding(v, 0);
    ZuvoGotoFrame(v, 1, ZUVO_GOTO_KEY | ZUVO_GOTO_NO_PREROLL);
    for (uint32_t k = 1; k <= v->frame_count && k <= 16; k++) {
      ZuvoExtractFrameSound(x, buffer, capacity);
      ZuvoAdvanceFrame(v);
    }
    ZuvoExtractClose(x);
  }
  ZuvoSetVideoDecoding(v, 1);
  uint8_t tail = size ? data[size - 1] : 0;
  for (uint32_t i = 0; i < 3; i++) {
    uint32_t frame = size > i + 1 ? data[size - 2 - i] : 0;
    ZuvoFindKeyFrame(v, frame, (tail >> (2 * i)) & 0x83u);
    ZuvoGotoFrame(v, frame, (tail >> i) & 3u);
    ZuvoDecodeFrame(v);
  }
  ZuvoClose(v);
  return 0;
}
