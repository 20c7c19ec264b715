// The FLIC writer's record: the header, one frame per put in its smallest coding, the ring
// frame and the completed header at close.
#include <cstring>
#include <string>

#include "decoder/olm_alloc.h"
#include "media/flic_layout.h"
#include "media/output/oflic.h"
#include "media/output/oflic_encode.h"
#include "media/output/oflic_file.h"
#include "util/olm_text.h"

namespace {

// OLMOFlicPutNext refuses a put once frame_count reaches this, so at most 65535 frames are put;
// finish then adds the ring frame and writes frame_count - 1, which still fits the 16-bit field.
constexpr uint32_t kMaxFrames = 0xFFFF;  // the header's count; the ring frame is not counted

// Zero-filled, so the size, frame count and second-frame offset stay 0 until finish rewrites them.
// A negative period stores period / -100 as the speed and the raw value in the creator field:
// -4000 gives a speed of 40. 320 x 200 gets the 6:5 aspect, every other size 1:1, and the first
// frame starts right after the header.
void write_header(OLMFile *file, uint32_t width, uint32_t height, int32_t period) {
  uint8_t h[flic::kHeaderSize] = {};
  flic::put16(h + flic::kMagicAt, flic::kMagicFlc);
  flic::put16(h + flic::kWidthAt, width);
  flic::put16(h + flic::kHeightAt, height);
  flic::put16(h + flic::kDepthAt, 8);
  flic::put16(h + flic::kFlagsAt, 3);
  if (period < 0) {
    flic::put32(h + flic::kSpeedAt, uint32_t(period / -100));
    flic::put32(h + flic::kCreatorAt, uint32_t(period));
  } else {
    flic::put32(h + flic::kSpeedAt, uint32_t(period));
  }
  bool vga = width == 320 && height == 200;
  flic::put16(h + flic::kAspectXAt, vga ? 6 : 1);
  flic::put16(h + flic::kAspectYAt, vga ? 5 : 1);
  flic::put32(h + flic::kFrame1At, flic::kHeaderSize);
  OLMFilePut(file, h, sizeof h);
}

void put_chunk_header(OLMFile *file, uint32_t data_size, uint16_t type) {
  uint8_t c[flic::kChunkHeaderSize];
  // The chunk's size field counts its own header as well as data_size.
  flic::put32(c, data_size + flic::kChunkHeaderSize);
  flic::put16(c + 4, type);
  OLMFilePut(file, c, sizeof c);
}

// Picks the pixel coding of a frame: its type, data and size; no chunk when nothing changed.
struct PixelChunk {
  uint16_t type = 0;
  const uint8_t *data = nullptr;
  uint32_t size = 0;
};

// A delta is tried only after the first frame, and only once memcmp has shown the frame differs,
// as both delta coders require. Each coding is capped at frame_size and kept only when strictly
// smaller: for 320 x 200 a 64000-byte delta falls through to BYTE_RUN, and failing that the
// caller's pixels go out as COPY. An unchanged frame yields size 0, so no pixel chunk is written.
PixelChunk code_pixels(OFlicFile *w, const uint8_t *pixels) {
  uint32_t width = w->width, height = w->height, frame_size = width * height;
  PixelChunk c;
  if (w->frame_count > 0) {
    if (memcmp(pixels, w->previous_frame, frame_size) == 0) return c;
    int32_t n = width == 320 && height == 200
                    ? oflic::encode_delta_fli(pixels, w->previous_frame, w->work_buffer, frame_size)
                    : oflic::encode_delta_flc(pixels, w->previous_frame, width, height, w->work_buffer,
                                              frame_size);
    if (n >= 0 && uint32_t(n) < frame_size)
      return {width == 320 && height == 200 ? flic::kDeltaFli : flic::kDeltaFlc, w->work_buffer,
              uint32_t(n)};
  }
  int32_t n = oflic::encode_byte_run(pixels, width, height, w->work_buffer, frame_size);
  if (n >= 0 && uint32_t(n) < frame_size) return {flic::kByteRun, w->work_buffer, uint32_t(n)};
  return {flic::kCopy, pixels, frame_size};
}

// The palette is coded against w->palette before being copied over it, so only changed entries go
// out; the first frame sends the whole palette. The frame's size sums its header and each chunk
// with its chunk header, and with nothing changed it is a bare frame header with 0 chunks.
// error_flag is sticky: once a write error is seen, every later put returns 0.
int32_t put_frame(OFlicFile *w, const uint8_t *pixels, const uint8_t *palette) {
  if (!w || !w->file || !pixels) return 0;
  w->error_flag |= w->file->write_error;
  uint8_t colours[oflic::kPaletteDataMax];
  uint32_t colour_size = 0;
  if (palette) {
    colour_size = oflic::encode_palette(palette, w->palette, w->frame_count == 0, colours);
    memcpy(w->palette, palette, sizeof w->palette);
  }
  PixelChunk pix = code_pixels(w, pixels);

  uint32_t chunks = (colour_size ? 1 : 0) + (pix.size ? 1 : 0);
  uint32_t size = flic::kFrameHeaderSize;
  if (colour_size) size += flic::kChunkHeaderSize + colour_size;
  if (pix.size) size += flic::kChunkHeaderSize + pix.size;
  uint8_t frame[flic::kFrameHeaderSize] = {};
  flic::put32(frame, size);
  flic::put16(frame + 4, flic::kFrameMagic);
  flic::put16(frame + 6, chunks);
  OLMFilePut(w->file, frame, sizeof frame);
  if (colour_size) {
    put_chunk_header(w->file, colour_size, flic::kColor256);
    OLMFilePut(w->file, colours, colour_size);
  }
  if (pix.size) {
    put_chunk_header(w->file, pix.size, pix.type);
    OLMFilePut(w->file, pix.data, pix.size);
  }

  uint32_t frame_size = uint32_t(w->width) * w->height;
  if (w->frame_count == 0) {
    memcpy(w->first_frame, pixels, frame_size);
    memcpy(w->first_palette, w->palette, sizeof w->palette);
    // The position after the first frame is where the second frame begins; finish writes it into
    // the header.
    w->second_frame_offset = OLMFileGetPos(w->file);
  }
  memcpy(w->previous_frame, pixels, frame_size);
  w->frame_count++;
  if (w->file->write_error) w->error_flag = 1;
  return w->error_flag ? 0 : 1;
}

void free_writer(OFlicFile *w) {
  utilfree(w->previous_frame);
  utilfree(w->first_frame);
  utilfree(w->work_buffer);
  utilfree(w);
}

// Width must be even, as DELTA_FLC codes words, and at least 2; both sides at most flic::kMaxSide.
bool size_taken(int32_t width, int32_t height) {
  return width >= 2 && width <= int32_t(flic::kMaxSide) && !(width & 1) && height >= 1 &&
         height <= int32_t(flic::kMaxSide);
}

// The record and its frame buffers, without a file.
OFlicFile *new_writer(int32_t width, int32_t height) {
  auto *w = static_cast<OFlicFile *>(utilmalloc(sizeof(OFlicFile)));
  if (!w) return nullptr;
  // Zeroing leaves file null, frame_count 0 and both palettes zero, which the first put and finish
  // rely on.
  memset(w, 0, sizeof *w);
  w->width = uint16_t(width);
  w->height = uint16_t(height);
  uint32_t frame_size = uint32_t(width) * uint32_t(height);
  w->previous_frame = static_cast<uint8_t *>(utilmalloc(frame_size));
  w->first_frame = static_cast<uint8_t *>(utilmalloc(frame_size));
  w->work_buffer = static_cast<uint8_t *>(utilmalloc(frame_size));
  if (!w->previous_frame || !w->first_frame || !w->work_buffer) {
    free_writer(w);
    return nullptr;
  }
  memset(w->previous_frame, 0, frame_size);
  memset(w->first_frame, 0, frame_size);
  return w;
}

OFlicFile *start(OFlicFile *w, OLMFile *file, int32_t period) {
  w->file = file;
  write_header(file, w->width, w->height, period);
  return w;
}

}  // namespace

OFlicFile *oflic::create_on(OLMFile *file, int32_t width, int32_t height, int32_t period) {
  if (!file || !size_taken(width, height)) return nullptr;
  OFlicFile *w = new_writer(width, height);
  return w ? start(w, file, period) : nullptr;
}

// The ring frame repeats the first frame and palette, coded against the last frame put, so
// playback can loop to the start; put_frame counts it, hence frame_count - 1. With no frames put
// it is a zeroed first frame and the count is 0. The header is rewritten only when all of it reads
// back; the file is returned still open.
OLMFile *oflic::finish(OFlicFile *w, uint32_t *size) {
  *size = 0;
  if (!w) return nullptr;
  OLMFile *file = w->file;
  if (file) {
    put_frame(w, w->first_frame, w->first_palette);
    uint64_t end = OLMFileGetPos(file);
    *size = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end);
    uint8_t h[flic::kHeaderSize];
    OLMFileSetPos(file, 0);
    if (OLMFileGet(file, h, sizeof h) == sizeof h) {
      flic::put32(h + flic::kSizeAt, *size);
      flic::put16(h + flic::kFramesAt, w->frame_count - 1);
      flic::put32(h + flic::kFrame2At, uint32_t(w->second_frame_offset));
      OLMFileSetPos(file, 0);
      OLMFilePut(file, h, sizeof h);
    }
  }
  free_writer(w);
  return file;
}

OFlicFile *OLMOFlicCreate(const char *name, int32_t width, int32_t height, int32_t period) {
  if (!name || !size_taken(width, height)) return nullptr;
  std::string path = name;
  if (!HasExtension(name)) path += ".flc";
  // The name with any added ".flc" must fit OLM_PATH_SIZE with its terminating zero.
  if (path.size() >= OLM_PATH_SIZE) return nullptr;
  OFlicFile *w = new_writer(width, height);
  if (!w) return nullptr;
  OLMFile *file = OLMFileCreate(oflic::kFileBuffer, path.c_str());
  // A file with a negative handle counts as failed and is closed before the writer is freed.
  if (!file || file->handle < 0) {
    OLMFileClose(file);
    free_writer(w);
    return nullptr;
  }
  return start(w, file, period);
}

int32_t OLMOFlicPutNext(OFlicFile *w, const uint8_t *pixels, const uint8_t *palette) {
  if (w && w->file && w->frame_count >= kMaxFrames) {
    w->error_flag = 1;
    return 0;
  }
  return put_frame(w, pixels, palette);
}

uint32_t OLMOFlicClose(OFlicFile *w) {
  uint32_t size = 0;
  OLMFileClose(oflic::finish(w, &size));
  return size;
}
