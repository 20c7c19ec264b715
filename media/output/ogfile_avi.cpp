// AVI output: the video stream (compressed when the user's codec choice makes a compressed
// stream, else uncompressed), each frame converted into a bottom-up bitmap, and a PCM track
// scheduled three quarters of a second ahead of the pictures.
#include <algorithm>
#include <cstring>

#include "decoder/olm_alloc.h"
#include "media/output/ogfile_internal.h"
#include "platform/avi/avi.h"
#include "platform/files/files.h"
#include "util/olm_text.h"
#include "util/olmfile.h"

namespace ogfile {

namespace {

constexpr uint32_t kHeaderBytes = 40;
constexpr int32_t kMaxSide = 32768;  // what the AVI writer's bitmaps take
constexpr uint64_t kMaxImageBytes = 0x7FFF0000u;
constexpr int32_t kHolderBuffer = 4096;  // the AVI writer writes the descriptor itself
const char kCreateFailed[] = "Error creating the output AVI file.";

uint32_t image_bytes(const OGFile *g) {
  const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(g->frame_buffer);
  return h->biSizeImage;
}

uint32_t format_bytes(const OGFile *g) {
  const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(g->frame_buffer);
  return kHeaderBytes + 4 * h->biClrUsed;
}

// The bitmap that every frame is converted into: header, palette for 8-bit, bottom-up rows.
bool make_frame_buffer(OGFile *g) {
  uint32_t bits = g->depth;
  uint64_t row = (uint64_t(bits) * uint64_t(g->width) + 31) / 32 * 4;
  uint64_t image = row * uint64_t(g->height);
  uint32_t palette = bits == 8 ? 1024 : 0;
  if (image > kMaxImageBytes) return false;
  g->frame_buffer = static_cast<uint8_t *>(utilmalloc(uint32_t(kHeaderBytes + palette + image)));
  if (!g->frame_buffer) return false;
  memset(g->frame_buffer, 0, kHeaderBytes + palette + image);
  auto *h = reinterpret_cast<BITMAPINFOHEADER *>(g->frame_buffer);
  h->biSize = kHeaderBytes;
  h->biWidth = g->width;
  h->biHeight = g->height;
  h->biPlanes = 1;
  h->biBitCount = uint16_t(bits);
  h->biCompression = BI_RGB;
  h->biSizeImage = uint32_t(image);
  h->biClrUsed = bits == 8 ? 256 : 0;
  g->frame_palette = bits == 8 ? reinterpret_cast<RGBQUAD *>(g->frame_buffer + kHeaderBytes) : nullptr;
  uint8_t *pixels = g->frame_buffer + kHeaderBytes + palette;
  g->frame_pitch = -int32_t(row);
  g->frame_top = pixels + row * uint64_t(g->height - 1);
  return true;
}

// Opens the file over the held temporary file, and its video stream; false after releasing
// what was made.
bool open_streams(OGFile *g, int fd, void *parent) {
  AVIFileInit();
  if (AVIFileCreateOnHandle(&g->avi_file, fd) != AVIERR_OK) return false;
  if (!make_frame_buffer(g)) {
    AVIFileRelease(g->avi_file);
    g->avi_file = nullptr;
    message(g, OLM_MESSAGE_ERROR, "Out of memory.");
    return false;
  }
  AVISTREAMINFOA info = {};
  info.fccType = streamtypeVIDEO;
  // Frames go in uncompressed unless a compressed stream is made over this one.
  info.fccHandler = ZUVO_FOURCC('D', 'I', 'B', ' ');
  info.dwScale = g->rate_denominator;
  info.dwRate = g->rate_numerator;
  info.dwSuggestedBufferSize = image_bytes(g);
  info.rcFrame = {0, 0, g->width, g->height};
  PAVISTREAM stream = nullptr;
  AVICOMPRESSOPTIONS options = {};
  options.dwQuality = 9999;
  AVICOMPRESSOPTIONS *option_list[1] = {&options};
  if (AVIFileCreateStreamA(g->avi_file, &stream, &info) != AVIERR_OK ||
      !AVISaveOptions(parent, 0, 1, &stream, option_list)) {
    AVIStreamRelease(stream);
    AVIFileRelease(g->avi_file);
    g->avi_file = nullptr;
    utilfree(g->frame_buffer);
    g->frame_buffer = nullptr;
    return false;
  }
  PAVISTREAM compressed = nullptr;
  g->uncompressed_stream = stream;
  g->video_stream =
      AVIMakeCompressedStream(&compressed, stream, &options, nullptr) == AVIERR_OK ? compressed : stream;
  return true;
}

}  // namespace

bool avi_create(Output *o, void *parent) {
  OGFile *g = &o->pub;
  if (!g->rate_numerator || !g->rate_denominator || g->width < 1 || g->width > kMaxSide ||
      g->height < 1 || g->height > kMaxSide) {
    message(g, OLM_MESSAGE_ERROR, kCreateFailed);
    return false;
  }
  if (!may_write(o, g->name)) return false;
  if (!hold_temp(o, g->name, kHolderBuffer, kCreateFailed)) return false;
  if (!open_streams(g, o->temp->handle, parent)) {
    message(g, OLM_MESSAGE_ERROR, kCreateFailed);
    return false;
  }
  g->avi_flag = 1;
  copy_fitting(g->display_name, sizeof g->display_name, g->name);
  return true;
}

void avi_put(Output *o, const uint8_t *pixels, const uint8_t *palette) {
  OGFile *g = &o->pub;
  if (g->frame_palette && palette) {
    for (int i = 0; i < 256; i++)
      g->frame_palette[i] = {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
  }
  size_t width = size_t(g->width);
  for (int32_t y = 0; y < g->height; y++) {
    uint8_t *d = g->frame_top + ptrdiff_t(g->frame_pitch) * y;
    if (g->true_colour) {
      const uint8_t *s = pixels + ptrdiff_t(g->pitch) * 4 * y;
      for (size_t x = 0; x < width; x++) memcpy(d + 3 * x, s + 4 * x, 3);
    } else {
      memcpy(d, pixels + ptrdiff_t(g->pitch) * y, width);
    }
  }
  int32_t index = int32_t(g->frame_number);
  if (AVIStreamSetFormat(g->video_stream, index, g->frame_buffer, int32_t(format_bytes(g))) != AVIERR_OK) {
    g->error_flag = 1;
    return;
  }
  g->frame_number++;
  int32_t bytes = 0;
  const uint8_t *image = g->frame_buffer + format_bytes(g);
  if (AVIStreamWrite(g->video_stream, index, 1, image, int32_t(image_bytes(g)), AVIIF_KEYFRAME, nullptr,
                     &bytes) != AVIERR_OK)
    g->error_flag = 1;
  g->bytes_written += uint64_t(std::max(bytes, 0));
}

uint32_t avi_sound_amount(Output *o, uint32_t rate, uint32_t bits, uint32_t channels) {
  OGFile *g = &o->pub;
  if (!g->sound_stream) {
    // The track is made at the first call; its format stays.
    if (o->sound_tried) return 0;
    o->sound_tried = 1;
    uint64_t block = uint64_t(bits) * channels / 8;
    uint64_t per_second = uint64_t(rate) * block;
    AVISTREAMINFOA info = {};
    info.fccType = streamtypeAUDIO;
    info.dwScale = uint32_t(block);
    info.dwSampleSize = uint32_t(block);
    info.dwRate = uint32_t(per_second);
    info.dwInitialFrames = (uint32_t(uint64_t(rate) * 3 / 4) + 3) & ~3u;
    if (!rate || !block || bits % 8 || block > 0xFFFF || per_second > 0xFFFFFFFFu ||
        AVIFileCreateStreamA(g->avi_file, &g->sound_stream, &info) != AVIERR_OK) {
      g->sound_stream = nullptr;
      message(g, OLM_MESSAGE_ERROR, "Error creating the output sound track.");
      return 0;
    }
    g->lead_in_bytes = uint32_t(std::min<uint64_t>(uint64_t(info.dwInitialFrames) * block, 0xFFFFFFFFu));
    g->sound_format = {uint16_t(WAVE_FORMAT_PCM), uint16_t(channels), rate, uint32_t(per_second),
                       uint16_t(block), uint16_t(bits), 0};
    unsigned __int128 expected = (unsigned __int128)g->frame_count * g->rate_denominator * per_second /
                                 g->rate_numerator;
    uint64_t whole = expected > UINT64_MAX ? UINT64_MAX : uint64_t(expected);
    g->sound_expected = g->sound_remaining = whole - whole % block;
  }
  // Due: the lead-in plus the sound of the frames so far, less what was written, in whole
  // sample frames so that every write ends on a sample.
  __int128 due = (__int128)g->lead_in_bytes +
                 (__int128)g->sound_format.nAvgBytesPerSec * g->sound_frames * g->rate_denominator /
                     g->rate_numerator -
                 (__int128)g->sound_written;
  if (due <= 0) return 0;
  uint64_t amount = due > (__int128)g->sound_remaining ? g->sound_remaining : uint64_t(due);
  amount = std::min<uint64_t>(amount, INT32_MAX);
  return uint32_t(amount - amount % g->sound_format.nBlockAlign);
}

void avi_sound(Output *o, const void *buffer, uint32_t bytes) {
  OGFile *g = &o->pub;
  if (!g->sound_stream) return;
  uint32_t samples = bytes / g->sound_format.nBlockAlign;
  int32_t position = int32_t(g->sound_position);
  if (AVIStreamSetFormat(g->sound_stream, position, &g->sound_format, sizeof g->sound_format) != AVIERR_OK) {
    g->error_flag = 1;
  } else {
    int32_t written = 0;
    if (AVIStreamWrite(g->sound_stream, position, int32_t(samples), buffer, int32_t(bytes), 0, nullptr,
                       &written) != AVIERR_OK)
      g->error_flag = 1;
    g->bytes_written += uint64_t(std::max(written, 0));
  }
  g->sound_position += samples;
  g->sound_written += bytes;
  g->sound_remaining -= std::min<uint64_t>(bytes, g->sound_remaining);
  g->sound_frames++;
}

// The file is finished and, when every byte of it was written, takes the output's place; the
// result is its size, 0 when the output was left as it was.
uint64_t avi_close(Output *o) {
  OGFile *g = &o->pub;
  AVIStreamRelease(g->video_stream);
  if (g->uncompressed_stream != g->video_stream) AVIStreamRelease(g->uncompressed_stream);
  AVIStreamRelease(g->sound_stream);
  bool written = AVIFileReleaseWritten(g->avi_file) == AVIERR_OK;
  g->avi_file = nullptr;
  utilfree(g->frame_buffer);
  int64_t size = zuvo_file_size(o->temp->handle);
  return finish_temp(o, g->name, written && size > 0) ? uint64_t(size) : 0;
}

}  // namespace ogfile
