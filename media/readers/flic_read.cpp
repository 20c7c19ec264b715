// The FLIC reader's record: opening and the header, frames in order and by number, the
// palette, the name and closing.
#include <cstring>
#include <string>

#include "decoder/olm_alloc.h"
#include "media/flic_layout.h"
#include "media/readers/flic.h"
#include "media/readers/flic_chunks.h"
#include "util/olm_text.h"

namespace {

constexpr int32_t kBufferSize = 64000;
constexpr int64_t kDefaultPeriod = 20000;  // 200 ms, for a speed of 0 or out of range
constexpr uint32_t kMaxFlcSpeed = 30000;

OLMFile *open_file(const char *name) {
  if (HasExtension(name)) return OLMFileOpen(kBufferSize, name, OLMFILE_READ);
  OLMFile *f = OLMFileOpen(kBufferSize, (std::string(name) + ".flc").c_str(), OLMFILE_READ);
  if (!f) f = OLMFileOpen(kBufferSize, (std::string(name) + ".fli").c_str(), OLMFILE_READ);
  return f;
}

bool grow_data(FlicFile *r, uint32_t size) {
  if (size <= r->data_capacity) return true;
  auto *data = static_cast<uint8_t *>(utilmalloc(size));
  if (!data) return false;
  utilfree(r->data);
  r->data = data;
  r->data_capacity = size;
  return true;
}

void rewind(FlicFile *r) {
  r->frames_decoded = 0;
  OLMFileSetPos(r->file, r->first_frame_offset);
}

void clear_padding(FlicFile *r, uint8_t *buffer) {
  uint32_t pitch = r->padded_width;
  if (pitch > r->width)
    for (uint32_t y = 0; y < r->height; y++) memset(buffer + size_t(y) * pitch + r->width, 0, pitch - r->width);
  memset(buffer + size_t(r->height) * pitch, 0, size_t(r->padded_height - r->height) * pitch);
}

// Reads the latest frame's chunks into the data buffer; false when there are none to read.
// A frame that the file ends inside (tools often count a pad byte that they never write) is
// read as far as the file holds it, and *cut is set.
bool read_chunks(FlicFile *r, uint32_t frame_size, bool *cut) {
  uint32_t size = frame_size > flic::kFrameHeaderSize ? frame_size - flic::kFrameHeaderSize : 0;
  r->data_size = 0;
  *cut = false;
  if (size == 0) return false;
  uint64_t pos = OLMFileGetPos(r->file), file_size = OLMFileSize(r->file);
  uint64_t held = pos < file_size ? file_size - pos : 0;
  if (size > held) {
    *cut = true;
    size = uint32_t(held);
  }
  if (size == 0 || !grow_data(r, size)) {
    // Nothing follows a frame that the file cuts short.  (A position past the end would count
    // as the file's size from then on.)
    OLMFileSetPos(r->file, file_size);
    return false;
  }
  if (OLMFileGet(r->file, r->data, size) != size) return false;
  r->data_size = size;
  return true;
}

// Walks the frame's chunks; 2 when a palette chunk was among them, else 1.  In a frame cut
// short the chunks that the file holds whole are drawn, and the first one it cuts ends the walk.
int32_t draw_chunks(FlicFile *r, uint32_t chunks, uint8_t *buffer, bool cut) {
  flic_read::Canvas canvas{buffer, r->padded_width, r->padded_height, r->width, r->height};
  const uint8_t *p = r->data, *end = r->data + r->data_size;
  int32_t result = 1;
  for (uint32_t k = 0; k < chunks && end - p >= int32_t(flic::kChunkHeaderSize); k++) {
    uint32_t size = flic::get32(p);
    uint32_t type = flic::get16(p + 4);
    if (size < flic::kChunkHeaderSize || (cut && size > uint32_t(end - p))) break;
    const uint8_t *body = p + flic::kChunkHeaderSize;
    switch (type) {
      case flic::kColor256:
      case flic::kColor64:
        flic_read::decode_color(body, end, r->palette, type == flic::kColor64);
        result = 2;
        break;
      case flic::kDeltaFlc: flic_read::decode_delta_flc(body, end, canvas); break;
      case flic::kDeltaFli: flic_read::decode_delta_fli(body, end, canvas); break;
      case flic::kBlack: flic_read::decode_black(canvas); break;
      case flic::kByteRun: flic_read::decode_byte_run(body, end, canvas); break;
      case flic::kCopy: flic_read::decode_copy(body, end, canvas); break;
      default: break;
    }
    p += size < uint32_t(end - p) ? size : uint32_t(end - p);
  }
  return result;
}

// Decodes the next frame; *advanced tells whether a frame was there to count.
int32_t next_frame(FlicFile *r, uint8_t *buffer, bool *advanced) {
  *advanced = false;
  if (r->frames_decoded >= r->frame_count) rewind(r);
  if (r->frames_decoded == 0) memset(buffer, 0, size_t(r->padded_width) * r->padded_height);
  uint8_t header[flic::kFrameHeaderSize];
  if (OLMFileGet(r->file, header, sizeof header) != sizeof header) return 1;
  int32_t result = 1;
  bool cut = false;
  if (read_chunks(r, flic::get32(header), &cut)) result = draw_chunks(r, flic::get16(header + 6), buffer, cut);
  r->frames_decoded++;
  *advanced = true;
  clear_padding(r, buffer);
  return result;
}

}  // namespace

int64_t flic::header_period(const uint8_t *h, uint32_t *first_frame) {
  uint32_t magic = flic::get16(h + flic::kMagicAt);
  uint32_t width = flic::get16(h + flic::kWidthAt), height = flic::get16(h + flic::kHeightAt);
  if (width == 0 || height == 0 || width > flic::kMaxSide || height > flic::kMaxSide) return 0;
  uint32_t speed = flic::get32(h + flic::kSpeedAt);
  if (magic == flic::kMagicFli) {
    // Speed in 1/70 s.
    *first_frame = flic::kHeaderSize;
    int64_t period = speed ? int64_t(speed) * 100000 / 70 : kDefaultPeriod;
    return period > INT32_MAX ? kDefaultPeriod : period;
  }
  if (magic != flic::kMagicFlc || flic::get16(h + flic::kDepthAt) != 8) return 0;
  *first_frame = flic::get32(h + flic::kFrame1At);
  if (*first_frame == 0) *first_frame = flic::kHeaderSize;
  // Speed in milliseconds; a negative creator that matches it is the exact period.
  int64_t period = speed == 0 || speed > kMaxFlcSpeed ? kDefaultPeriod : int64_t(speed) * 100;
  int32_t creator = int32_t(flic::get32(h + flic::kCreatorAt));
  if (creator < 0 && creator > INT32_MIN && int64_t(creator / -100) == int64_t(speed)) period = -int64_t(creator);
  return period;
}

FlicFile *OLMFlicOpen(const char *name) {
  if (!name) return nullptr;
  OLMFile *file = open_file(name);
  if (!file) return nullptr;
  uint8_t h[flic::kHeaderSize];
  uint32_t first_frame = 0;
  int64_t period = OLMFileGet(file, h, sizeof h) == sizeof h ? flic::header_period(h, &first_frame) : 0;
  auto *r = period ? static_cast<FlicFile *>(utilmalloc(sizeof(FlicFile))) : nullptr;
  if (!r) {
    OLMFileClose(file);
    return nullptr;
  }
  memset(r, 0, sizeof *r);
  r->file_size = flic::get32(h + flic::kSizeAt);
  r->width = flic::get16(h + flic::kWidthAt);
  r->height = flic::get16(h + flic::kHeightAt);
  r->padded_width = (r->width + 3) & ~3u;
  r->padded_height = (r->height + 3) & ~3u;
  r->frame_count = flic::get16(h + flic::kFramesAt);
  r->frame_period = int32_t(-period);
  r->file = file;
  r->first_frame_offset = first_frame;
  OLMFileSetPos(file, first_frame);
  return r;
}

int32_t OLMFlicGetNext(FlicFile *r, uint8_t *buffer) {
  if (!r || !r->file || !buffer) return 0;
  bool advanced;
  return next_frame(r, buffer, &advanced);
}

int32_t OLMFlicGoto(FlicFile *r, uint32_t frame, uint8_t *buffer) {
  if (!r || !r->file || !buffer) return 0;
  uint32_t target = frame > r->frame_count ? r->frame_count : frame;
  if (target < 1) target = 1;
  if (target <= r->frames_decoded) rewind(r);
  int32_t result = 1;
  while (r->frames_decoded < target) {
    bool advanced;
    if (next_frame(r, buffer, &advanced) == 2) result = 2;
    if (!advanced) break;  // a truncated file: its later frames are not there
  }
  return result;
}

uint8_t *OLMFlicGetPalette(FlicFile *r) { return r ? r->palette : nullptr; }

void OLMFlicGetName(FlicFile *r, char *buffer) {
  if (r && r->file && buffer) OLMFileGetName(r->file, buffer);
}

void OLMFlicClose(FlicFile *r) {
  if (!r) return;
  OLMFileClose(r->file);
  utilfree(r->data);
  utilfree(r);
}
