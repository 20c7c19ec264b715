// AVI files as input: the first video stream through a frame getter, the first sound stream
// only for its presence and size.
#include <cstring>

#include "media/input/gfile_internal.h"
#include "platform/avi/avi.h"

namespace {

void close_avi(GFile *g) {
  if (g->avi_getter) AVIStreamGetFrameClose(g->avi_getter);
  if (g->avi_stream) AVIStreamRelease(g->avi_stream);
  g->avi_getter = nullptr;
  g->avi_stream = nullptr;
}

// Sound bytes of the file per video frame, for a plain PCM stream.
void take_sound(GFile *g, const char *name) {
  PAVISTREAM a;
  if (AVIStreamOpenFromFileA(&a, name, streamtypeAUDIO, 0, OF_READ, nullptr) != AVIERR_OK) return;
  g->has_sound = 1;
  uint8_t format[16];
  int32_t size = sizeof format;
  if (AVIStreamReadFormat(a, AVIStreamStart(a), format, &size) == AVIERR_OK && size == 16) {
    uint16_t channels = uint16_t(format[2] | format[3] << 8);
    uint16_t bits = uint16_t(format[14] | format[15] << 8);
    int32_t length = AVIStreamLength(a);
    if (length > 0 && g->frame_count)
      g->avi_sound_bytes_per_frame =
          uint32_t(uint64_t(length) * bits * channels / 8 / g->frame_count);
  }
  AVIStreamRelease(a);
}

uint32_t positive(int32_t v) { return v > 0 ? uint32_t(v) : 0; }

// A frame that does not decode, or whose bitmap is not the size the file gave at open, is
// missing: the previous output frame stands.
int read_avi(GFile *g, const GFileFilters *) {
  const int32_t index = int32_t(int64_t(g->avi_start) + g->first_frame_index + g->frames_read);
  int32_t size = 0;
  AVIStreamRead(g->avi_stream, index, 1, nullptr, 0, &size, nullptr);
  const uint32_t bytes = uint32_t(size > 0 ? size : 0) + g->avi_sound_bytes_per_frame;
  // A Motion JPEG frame straight into the frame that GFileGet offers, where it decodes; the
  // getter's bitmap (avi_frame, once a frame was read into it) stays where it is.
  const int32_t taken = g->direct_frame && g->avi_frame
                            ? AVIStreamGetFrameInto(g->avi_getter, index, g->direct_frame, g->direct_sure, g->direct_pitch,
                                                    int32_t(g->source_width), int32_t(g->source_height))
                            : 0;
  if (taken) {
    g->frame_bytes = bytes;
    GFileSetFrame(g, taken == 2 ? g->direct_sure : g->direct_frame, g->direct_pitch, 32);
    return 0;
  }
  auto *frame = static_cast<BITMAPINFOHEADER *>(AVIStreamGetFrame(g->avi_getter, index));
  const uint32_t depth = frame ? frame->biBitCount : 0;
  if (!frame || positive(frame->biWidth) != g->source_width ||
      (frame->biHeight < 0 ? uint32_t(0) - uint32_t(frame->biHeight) : uint32_t(frame->biHeight)) !=
          g->source_height ||
      (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
    GFileReadFailed(g, GFILE_GUARD_AVI);
    return 0;
  }
  g->avi_frame = frame;
  g->frame_bytes = bytes;
  uint8_t *colours = reinterpret_cast<uint8_t *>(frame) + frame->biSize;
  const uint32_t entries = depth == 8 ? (frame->biClrUsed ? frame->biClrUsed : 256) : 0;
  int changed = entries && GFileTakePalette(g, colours, entries > 256 ? 256 : entries) ? GFILE_READ_CHANGED : 0;
  uint8_t *pixels = colours + 4 * size_t(entries);
  const int32_t row = int32_t((uint64_t(g->source_width) * depth + 31) / 32 * 4);
  if (frame->biHeight < 0) GFileSetFrame(g, pixels, row, depth);
  else GFileSetFrame(g, pixels + int64_t(g->source_height - 1) * row, -row, depth);
  return changed;
}

}  // namespace

const GFileReaderOps GFileAviReader = {GFILE_TYPE_AVI, close_avi, nullptr, read_avi};

InputProbeResult GFileProbeAvi(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  // A name without an extension whose .avi does not exist goes on with the next probe.
  if (!in->has_extension && !GFileProbeExists(in, name)) return INPUT_PROBE_NONE;
  OLMAVIInit();
  if (InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, name, streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK)
    return INPUT_PROBE_NONE;
  PGETFRAME getter = AVIStreamGetFrameOpen(s, nullptr);
  if (!getter) {
    AVIStreamRelease(s);
    return INPUT_PROBE_TO_QUICKTIME;
  }
  std::strcpy(g->name, name);
  GFileSetType(g, GFILE_TYPE_AVI, "AVI");
  g->avi_stream = s;
  g->avi_getter = getter;
  AVISTREAMINFOA info{};
  AVIStreamInfoA(s, &info, sizeof info);
  g->source_width = positive(info.rcFrame.right);
  g->source_height = positive(info.rcFrame.bottom);
  GFileSetSourceRate(g, info.dwRate, info.dwScale);
  g->avi_start = int32_t(info.dwStart);
  g->frame_count = info.dwLength;
  take_sound(g, name);
  // The first frame's bitmap gives the size and depth; a frame that does not decode leaves
  // them to the stream's format.
  const BITMAPINFOHEADER *frame =
      static_cast<const BITMAPINFOHEADER *>(AVIStreamGetFrame(getter, g->avi_start));
  BITMAPINFOHEADER format{};
  if (!frame) {
    int32_t size = sizeof format;
    if (AVIStreamReadFormat(s, g->avi_start, &format, &size) == AVIERR_OK) frame = &format;
  }
  if (frame) {
    g->source_width = positive(frame->biWidth);
    g->source_height = frame->biHeight < 0 ? uint32_t(0) - uint32_t(frame->biHeight)
                                           : uint32_t(frame->biHeight);
    g->bits_per_pixel = frame->biBitCount <= 8 ? 8 : frame->biBitCount <= 24 ? 24 : 32;
    if (frame != &format) g->avi_frame = frame;
  }
  return INPUT_PROBE_OPENED;
}
