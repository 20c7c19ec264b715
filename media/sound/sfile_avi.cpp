// AVI files: one PCM sound stream read through the AVI layer.
#include <cstdint>
#include <cstring>

#include "media/frame_period.h"
#include "media/sound/sfile_internal.h"
#include "platform/avi/avi.h"

namespace {

constexpr uint32_t kBlockSize = 16384;

// Little-endian fields of the stream's format block: the tag at 0, channels at 2, rate at 4, bits
// per sample at 14.
uint32_t le16(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

// A file without pictures whose own rate is not its sound's rate is not taken.
bool sound_only_mismatch(const char *name, uint32_t rate) {
  PAVIFILE file;
  if (AVIFileOpenA(&file, name, OF_READ, nullptr) != AVIERR_OK) return false;
  AVIFILEINFOA info{};
  bool mismatch = false;
  if (AVIFileInfoA(file, &info, sizeof info) == AVIERR_OK && !info.dwWidth && !info.dwHeight)
    mismatch = !info.dwScale || info.dwRate / info.dwScale != rate;
  AVIFileRelease(file);
  return mismatch;
}

// The frame period of the first video stream in 1/100000 s, 0 without one.
uint32_t video_period(const char *name) {
  PAVISTREAM video;
  if (AVIStreamOpenFromFileA(&video, name, streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK)
    return 0;
  AVISTREAMINFOA info{};
  uint32_t period = 0;
  if (AVIStreamInfoA(video, &info, sizeof info) == AVIERR_OK)
    period = uint32_t(FramePeriod(info.dwRate, info.dwScale));
  AVIStreamRelease(video);
  return period;
}

// Reads from the stream start plus the position. A position past INT32_MAX, a failed read or an
// empty one gives 0, which refill takes as the source's end. The sample count is room in whole
// frames, e.g. 16384 bytes of 16-bit stereo ask for 4096.
uint32_t read_avi(SFile *s, uint8_t *dst, uint32_t room) {
  const int64_t at = int64_t(s->avi_start) + s->avi_position;
  if (at > INT32_MAX) return 0;
  int32_t samples = int32_t(room / s->source_bytes_per_frame);
  int32_t bytes = 0, read = 0;
  if (AVIStreamRead(s->avi_stream, int32_t(at), samples, dst, int32_t(room),
                    &bytes, &read) != AVIERR_OK ||
      read <= 0 || bytes <= 0)
    return 0;
  s->avi_position += read;
  return uint32_t(bytes);
}

// Back to the position that the start cut left.
void rewind_avi(SFile *s) { s->avi_position = s->avi_first_position; }

void close_avi(SFile *s) {
  if (s->avi_stream) AVIStreamRelease(s->avi_stream);
  s->avi_stream = nullptr;
}

}  // namespace

const SFileReaderOps SFileAviReader = {SFILE_KIND_AVI, read_avi, rewind_avi, close_avi};

InputProbeResult SFileProbeAvi(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  AVIFileInit();
  if (InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  PAVISTREAM a;
  if (AVIStreamOpenFromFileA(&a, name, streamtypeAUDIO, int32_t(in->track), OF_READ, nullptr) !=
      AVIERR_OK)
    return INPUT_PROBE_NONE;
  const int32_t start = AVIStreamStart(a);
  uint8_t format[16];
  int32_t size = sizeof format;
  // Only PCM (tag 1) with at least the 16-byte format is taken, and not a picture-less file whose
  // own rate differs from the sound's.
  if (AVIStreamReadFormat(a, start, format, &size) != AVIERR_OK || size < 16 ||
      le16(format) != 1 || sound_only_mismatch(name, le32(format + 4))) {
    AVIStreamRelease(a);
    return INPUT_PROBE_NONE;
  }
  if (!SFileSetSourceFormat(s, le32(format + 4), le16(format + 14), le16(format + 2),
                            in->callback)) {
    AVIStreamRelease(a);
    return INPUT_PROBE_FAILED;
  }
  std::strcpy(s->name, name);
  s->avi_stream = a;
  // A negative stream start is read from 0.
  s->avi_start = start < 0 ? 0 : start;
  s->kind = SFILE_KIND_AVI;
  SFileSetTypeName(s, "AVI");
  s->block_size = kBlockSize;
  const int32_t length = AVIStreamLength(a);
  // The total counts source bytes: 44100 samples of 16-bit stereo give 176400.
  s->total = uint64_t(length > 0 ? length : 0) * s->source_bytes_per_frame;
  out->frame_period = video_period(name);
  return INPUT_PROBE_OPENED;
}
