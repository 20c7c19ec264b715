// The codec choice and the Motion JPEG stream that sits on an uncompressed video stream: it
// takes device-independent bitmaps of 8 (with palette), 24 or 32 bits and writes each frame as
// one JPEG image.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/imagekit/jpeg_memory.h"
#include "platform/avi/avi_palette.h"
#include "platform/avi/avi_writer.h"
#include "platform/profile/profile.h"

using namespace zuvo_avi;

namespace {

constexpr uint32_t kMjpg = ZUVO_FOURCC('M', 'J', 'P', 'G');
// Handler that AVISaveOptions reports when MJPG is not the chosen codec.
constexpr uint32_t kDib = ZUVO_FOURCC('D', 'I', 'B', ' ');
constexpr int kDefaultQuality = 75;  // for options that carry the "default" quality

// Geometry of an input bitmap; stride is bytes per row rounded up to a multiple of 4.
struct Bitmap {
  uint32_t width, height, bits;
  bool top_down;
  uint64_t stride;
};

// Accepts only BI_RGB headers of at least 40 bytes with sides up to 32768, where a negative height
// means top-down rows; 8-bit input also needs at least one palette entry.
bool describe_input(const uint8_t *f, uint32_t size, Bitmap *b) {
  if (size < 40 || get32(f) < 40 || get32(f + 16) != BI_RGB) return false;
  int32_t w = int32_t(get32(f + 4)), h = int32_t(get32(f + 8));
  b->bits = get16(f + 14);
  if (w <= 0 || w > 32768 || h == 0 || h < -32768 || h > 32768) return false;
  if (b->bits != 8 && b->bits != 24 && b->bits != 32) return false;
  if (b->bits == 8 && !palette_of_format(f, size).count) return false;
  b->width = uint32_t(w);
  b->height = uint32_t(h < 0 ? -h : h);
  b->top_down = h < 0;
  // For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
  b->stride = (uint64_t(b->width) * b->bits + 31) / 32 * 4;
  return true;
}

}  // namespace

namespace zuvo_avi {

// The first call gives the source stream a 24-bit MJPG header and keeps the input format; later
// calls compare only the header bytes, so only the palette behind them may change.
int32_t compressed_set_format(AVISTREAM *c, const uint8_t *format, uint32_t size) {
  StreamWriter *cw = c->writer.get();
  Bitmap b;
  if (!describe_input(format, size, &b)) return AVIERR_BADFORMAT;
  if (cw->format_set) {
    // Another palette is taken as it comes; any other change is refused.
    const std::vector<uint8_t> &old = cw->last_format;
    uint32_t header = get32(format);
    // The size check keeps memcmp inside the stored format.
    if (old.size() < header || memcmp(old.data(), format, header)) return AVIERR_UNSUPPORTED;
    cw->last_format.assign(format, format + size);
    return AVIERR_OK;
  }
  uint8_t h[40] = {};
  put32(h, 40);
  put32(h + 4, b.width);
  put32(h + 8, b.height);
  put16(h + 12, 1);
  put16(h + 14, 24);
  put32(h + 16, kMjpg);
  // Capped so that very large frames still fit the 32-bit size field.
  put32(h + 20, uint32_t(std::min<uint64_t>(uint64_t(b.width) * b.height * 3, 0xFFFFFFFFu)));
  int32_t r = stream_set_format(c->source, 0, h, sizeof h);
  if (r != AVIERR_OK) return r;
  cw->format.assign(format, format + size);
  cw->last_format = cw->format;
  cw->format_set = true;
  c->format = c->source->format;
  return AVIERR_OK;
}

// Converts one input frame into bottom-up 24-bit rows, encodes them as a single JPEG at the
// stream's quality and writes it as one key-frame sample to the source stream.
int32_t compressed_write(AVISTREAM *c, int32_t start, const uint8_t *buffer, int32_t size,
                         int32_t *written, int32_t *bytes_written) {
  StreamWriter *cw = c->writer.get();
  if (!cw->format_set) return AVIERR_BADFORMAT;
  Bitmap b;
  const std::vector<uint8_t> &f = cw->last_format;
  // Its result is not checked because last_format only ever holds a format that passed
  // describe_input.
  describe_input(f.data(), uint32_t(f.size()), &b);
  if (!buffer || size < 0 || uint64_t(size) < b.stride * b.height) return AVIERR_BADPARAM;
  // For example, width 5 gives 15 bytes, padded to 16.
  uint32_t out_stride = (b.width * 3 + 3) & ~3u;
  cw->rows.resize(size_t(out_stride) * b.height);
  const uint8_t *palette = f.data() + get32(f.data());
  uint32_t colours = palette_of_format(f.data(), uint32_t(f.size())).count;
  for (uint32_t y = 0; y < b.height; y++) {
    // Top-down input is read from its last row first, so the output rows are always bottom-up.
    const uint8_t *s = buffer + b.stride * (b.top_down ? b.height - 1 - y : y);
    uint8_t *d = cw->rows.data() + size_t(out_stride) * y;
    if (b.bits == 24) {
      memcpy(d, s, size_t(b.width) * 3);
    } else if (b.bits == 32) {
      for (uint32_t x = 0; x < b.width; x++) memcpy(d + 3 * x, s + 4 * x, 3);
    } else {
      for (uint32_t x = 0; x < b.width; x++) {
        // Indexes beyond the palette's entries take entry 0.
        uint32_t i = s[x] < colours ? s[x] : 0;
        memcpy(d + 3 * x, palette + 4 * i, 3);
      }
    }
  }
  uint8_t *jpeg = nullptr;
  size_t jpeg_size = 0;
  if (jpegmemoryencode(cw->rows.data(), int32_t(b.width), int32_t(b.height), 24, int32_t(out_stride),
                       cw->quality, &jpeg, &jpeg_size))
    return AVIERR_FILEWRITE;
  int32_t result = stream_write(c->source, start, 1, jpeg, int32_t(jpeg_size), AVIIF_KEYFRAME, written,
                                bytes_written);
  jpegmemoryfree(jpeg);
  return result;
}

void writer_release_compressed(AVISTREAM *c) {
  AVISTREAM *source = c->source;
  delete c;
  // Drops the reference taken on the source in AVIMakeCompressedStream.
  AVIStreamRelease(source);
}

}  // namespace zuvo_avi

// Reads the codec name and quality from the profile and marks every non-null options entry as
// video with that handler; a quality of 1 to 100 is scaled by 100 (80 gives 8000).
int32_t AVISaveOptions(void *, uint32_t, int32_t streams, PAVISTREAM *, AVICOMPRESSOPTIONS **options) {
  if (streams < 0 || (streams && !options)) return 0;
  char codec[16];
  zuvo_profile_get_string("OLM Video Tools", "AVICompressor", "", codec, sizeof codec);
  int32_t quality = zuvo_profile_get_int("OLM Video Tools", "AVIQuality", 0);
  bool mjpg = !strcasecmp(codec, "MJPG");
  for (int32_t i = 0; i < streams; i++) {
    AVICOMPRESSOPTIONS *o = options[i];
    if (!o) continue;
    o->fccType = streamtypeVIDEO;
    o->fccHandler = mjpg ? kMjpg : kDib;
    if (quality >= 1 && quality <= 100) o->dwQuality = uint32_t(quality) * 100;
    o->dwFlags |= AVICOMPRESSF_VALID;
  }
  return 1;
}

int32_t AVIMakeCompressedStream(PAVISTREAM *out, PAVISTREAM source, const AVICOMPRESSOPTIONS *options, void *) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!source || !options) return AVIERR_BADPARAM;
  // Only a video writer stream that has neither a format nor samples yet can be wrapped.
  if (options->fccHandler != kMjpg) return AVIERR_NOCOMPRESSOR;
  if (!source->writer || source->writer->compressed || source->info.fccType != streamtypeVIDEO ||
      source->writer->length || source->writer->format_set)
    return AVIERR_UNSUPPORTED;
  auto *c = new AVISTREAM;
  c->source = source;
  c->refs = 1;
  c->number = source->number;
  c->info = source->info;
  c->info.fccHandler = kMjpg;
  c->writer = std::make_unique<StreamWriter>();
  c->writer->compressed = true;
  // For example, 7500 gives 75, 50 is raised to 1, and anything above 10000 gives 75.
  c->writer->quality = options->dwQuality <= 10000 ? int(std::max(options->dwQuality / 100, 1u)) : kDefaultQuality;
  source->writer->handler = kMjpg;
  // Samples of the source are then written under its 'dc' chunk id.
  source->writer->data_id = stream_id(source->number, 'd', 'c');
  source->refs++;
  source->file->refs++;
  *out = c;
  return AVIERR_OK;
}
