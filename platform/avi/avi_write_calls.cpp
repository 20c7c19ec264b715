// The writing calls: creating a file and its streams, setting formats, writing samples, and
// finishing the file when it is released.
#include <algorithm>
#include <cstring>

#include "platform/avi/avi_palette.h"
#include "platform/avi/avi_writer.h"
#include "platform/files/files.h"

using namespace zuvo_avi;

namespace {

// AVIFileCreateStreamA refuses a stream once this many exist, so stream numbers stay below 256 and
// the two hex digits stream_id makes of them stay distinct.
constexpr uint32_t kMaxStreams = 100;
// Flag for palette-change chunks; they are written uncounted, so it reaches only idx1.
constexpr uint32_t kAviifNoTime = 0x100;

// The palette-change chunk that turns palette `from` into `to` (count entries each), or
// nothing when they are equal.
std::vector<uint8_t> palette_change(const uint8_t *from, const uint8_t *to, uint32_t count) {
  // first becomes the first entry whose first three bytes differ and last one past the last such
  // entry; with entries 5 and 9 changed, entries 5 to 9 go into the chunk.
  uint32_t first = 0, last = count;
  while (first < count && !memcmp(from + 4 * first, to + 4 * first, 3)) first++;
  while (last > first && !memcmp(from + 4 * (last - 1), to + 4 * (last - 1), 3)) last--;
  std::vector<uint8_t> c;
  if (first == last) return c;
  uint32_t n = last - first;
  // A count of 256 does not fit the byte and is stored as 0.
  c = {uint8_t(first), uint8_t(n == 256 ? 0 : n), 0, 0};
  for (uint32_t i = first; i < last; i++) {
    const uint8_t *e = to + 4 * i;
    // Each entry goes out with its first and third bytes swapped and a zero fourth byte.
    c.insert(c.end(), {e[2], e[1], e[0], 0});
  }
  return c;
}

}  // namespace

namespace zuvo_avi {

int32_t writer_create(AVIFILE *file, const char *name) {
  file->fd = zuvo_file_create(name);
  if (file->fd < 0) return AVIERR_FILEOPEN;
  writer_start(file, name);
  return AVIERR_OK;
}

void writer_start(AVIFILE *file, const char *name) {
  file->writer = std::make_unique<FileWriter>();
  file->writer->name = name;
  file->writer->fd = file->fd;
}

// A failed write skips every step. start_movi reserves header room even when no chunk was written.
// end_riff closes the last RIFF list, adding standard indexes only once an AVIX list began, and
// sets the first list's size and frames, which write_headers needs. The writer is dropped either
// way.
bool writer_finish(AVIFILE *file) {
  FileWriter *w = file->writer.get();
  bool ok = !w->failed && start_movi(w, file);
  ok = ok && end_riff(w, file, w->odml);
  ok = ok && write_headers(w, file);
  file->writer.reset();
  return ok;
}

// The first call fixes the format that becomes strf; later calls may only change a video palette,
// written as a 'pc' chunk among the stream's chunks.
int32_t stream_set_format(AVISTREAM *s, int32_t pos, const uint8_t *format, uint32_t size) {
  StreamWriter *sw = s->writer.get();
  FileWriter *w = s->file->writer.get();
  if (!sw->format_set) {
    std::vector<uint8_t> old = std::move(sw->format);
    sw->format.assign(format, format + size);
    // Formats up to kFormatRoom bytes always fit the reserved room; a larger one that no longer
    // fits puts the old format back and is refused.
    if (w->started && header_needed(s->file, 0) > w->header_room) {
      sw->format = std::move(old);
      return AVIERR_UNSUPPORTED;
    }
    sw->last_format = sw->format;
    sw->format_set = true;
    s->format = sw->format;
    // Audio whose stream header gave no sample size takes the 16-bit value at offset 12 of the
    // format.
    if (s->info.fccType == streamtypeAUDIO && !sw->sample_size && size >= 14) sw->sample_size = get16(format + 12);
    return AVIERR_OK;
  }
  if (size == sw->last_format.size() && !memcmp(format, sw->last_format.data(), size)) return AVIERR_OK;
  // Only the palette of a video stream of at most 8 bits may change, and only from the end on.
  PaletteView view = palette_of_format(format, size);
  // Refused: another stream type, a size change, a format with no palette, any byte before the
  // palette changed, or a pos below the frames already written.
  if (s->info.fccType != streamtypeVIDEO || size != sw->last_format.size() || !view.count ||
      memcmp(format, sw->last_format.data(), view.offset) || uint64_t(pos) < sw->length)
    return AVIERR_UNSUPPORTED;
  std::vector<uint8_t> change =
      palette_change(sw->last_format.data() + view.offset, format + view.offset, view.count);
  if (!change.empty() && !write_chunk(w, s->file, s, stream_id(s->number, 'p', 'c'), change.data(),
                   uint32_t(change.size()), kAviifNoTime, false)) {
    w->failed = true;
    return AVIERR_FILEWRITE;
  }
  // Later changes are diffed against this, while format, and so strf, keeps the first one.
  sw->last_format.assign(format, format + size);
  sw->palette_changes |= !change.empty();
  return AVIERR_OK;
}

// Video writes one chunk per call, and a start past the length first gets empty chunks: length 3
// and start 5 write empty frames 3 and 4, then this frame as 5, leaving length 6.
int32_t stream_write(AVISTREAM *s, int32_t start, int32_t samples, const uint8_t *buffer, int32_t size,
                     uint32_t flags, int32_t *written, int32_t *bytes_written) {
  StreamWriter *sw = s->writer.get();
  FileWriter *w = s->file->writer.get();
  if (!sw->format_set) return AVIERR_BADFORMAT;
  if (size < 0 || (size && !buffer)) return AVIERR_BADPARAM;
  bool ok = true;
  if (!sw->sample_size) {
    if (s->info.fccType == streamtypeAUDIO) return AVIERR_BADFORMAT;
    // A frame beyond the end: empty chunks stand for the frames in between.
    while (ok && start >= 0 && sw->length < uint64_t(start)) {
      ok = write_chunk(w, s->file, s, sw->data_id, nullptr, 0, 0, true);
      sw->length++;
    }
    ok = ok && write_chunk(w, s->file, s, sw->data_id, buffer, uint32_t(size), flags, true);
    if (ok) {
      sw->length++;
      *written = 1;
      *bytes_written = size;
    }
  } else {
    // Only whole samples are written, at most samples when it is not negative: size 1000, sample
    // size 4 and samples 100 write 400 bytes and report 100; n of 0 writes nothing and succeeds.
    uint32_t n = uint32_t(size) / sw->sample_size;
    if (samples >= 0) n = std::min(n, uint32_t(samples));
    if (n) {
      uint32_t bytes = n * sw->sample_size;
      ok = write_chunk(w, s->file, s, sw->data_id, buffer, bytes, flags | AVIIF_KEYFRAME, true);
      if (ok) {
        sw->length += n;
        *written = int32_t(n);
        *bytes_written = int32_t(bytes);
      }
    }
  }
  s->info.dwLength = uint32_t(std::min<uint64_t>(sw->length, 0x7FFFFFFF));
  if (!ok) {
    // A failed write marks the file, so writer_finish writes no indexes or headers.
    w->failed = true;
    return AVIERR_FILEWRITE;
  }
  return AVIERR_OK;
}

}  // namespace zuvo_avi

// out is cleared first so that it is null on every error.
int32_t AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *out, const AVISTREAMINFOA *info) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!file || !info) return AVIERR_BADPARAM;
  if (!file->writer) return AVIERR_READONLY;
  FileWriter *w = file->writer.get();
  // Before the first chunk, any count up to the cap is accepted, since the room is reserved later;
  // after it, one more stream with a small format must still fit.
  if (file->streams.size() >= kMaxStreams || (w->started && header_needed(file, 1) > w->header_room))
    return AVIERR_UNSUPPORTED;
  auto s = std::make_unique<AVISTREAM>();
  s->file = file;
  s->number = uint32_t(file->streams.size());
  s->info = *info;
  s->info.dwLength = 0;
  s->refs = 1;
  auto sw = std::make_unique<StreamWriter>();
  if (info->fccType == streamtypeVIDEO) {
    // Frames are written as they come: uncompressed unless a compressed stream sits on top.
    sw->data_id = stream_id(s->number, 'd', 'b');
    sw->handler = ZUVO_FOURCC('D', 'I', 'B', ' ');
  } else {
    // Audio chunks get 'wb', others 'dc'; audio stream 1 writes '01wb' chunks.
    sw->data_id = stream_id(s->number, info->fccType == streamtypeAUDIO ? 'w' : 'd',
                            info->fccType == streamtypeAUDIO ? 'b' : 'c');
    sw->handler = info->fccHandler;
    sw->sample_size = info->dwSampleSize;
  }
  s->writer = std::move(sw);
  *out = s.get();
  file->streams.push_back(std::move(s));
  file->refs++;
  return AVIERR_OK;
}

int32_t AVIStreamSetFormat(PAVISTREAM s, int32_t pos, const void *format, int32_t size) {
  if (!s || !format || size <= 0) return AVIERR_BADPARAM;
  if (!s->writer) return AVIERR_READONLY;
  const uint8_t *f = static_cast<const uint8_t *>(format);
  if (s->writer->compressed) return compressed_set_format(s, f, uint32_t(size));
  return stream_set_format(s, pos, f, uint32_t(size));
}

int32_t AVIStreamWrite(PAVISTREAM s, int32_t start, int32_t samples, const void *buffer, int32_t size,
                       uint32_t flags, int32_t *written, int32_t *bytes_written) {
  // The out counts are optional and are zeroed before any check, so they read 0 after every error.
  int32_t dummy_written, dummy_bytes;
  if (!written) written = &dummy_written;
  if (!bytes_written) bytes_written = &dummy_bytes;
  *written = 0;
  *bytes_written = 0;
  if (!s) return AVIERR_BADPARAM;
  if (!s->writer) return AVIERR_READONLY;
  const uint8_t *b = static_cast<const uint8_t *>(buffer);
  if (s->writer->compressed) return compressed_write(s, start, b, size, written, bytes_written);
  return stream_write(s, start, samples, b, size, flags, written, bytes_written);
}
