// Files and streams: opening, the information records, formats, sample reads and releasing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/avi/avi_internal.h"
#include "platform/avi/avi_palette.h"
#include "platform/files/files.h"

using namespace zuvo_avi;

namespace {

// A type of 0 matches every stream; index counts only among the streams that match.
AVISTREAM *find_stream(AVIFILE *file, uint32_t type, int32_t index) {
  for (auto &s : file->streams) {
    if (type && s->info.fccType != type) continue;
    if (index-- == 0) return s.get();
  }
  return nullptr;
}

const AVISTREAM *first_of(const AVIFILE *file, uint32_t type) {
  for (auto &s : file->streams)
    if (s->info.fccType == type) return s.get();
  return nullptr;
}

// False when a file being written could not be finished whole.
bool destroy(AVIFILE *file) {
  // The writer is finished before the descriptor is closed, since its headers still go to it; a
  // descriptor the file does not own stays open.
  bool written = !file->writer || writer_finish(file);
  if (file->fd >= 0 && file->owns_fd) zuvo_file_close(file->fd);
  delete file;
  return written;
}

// The data of chunk i of a stream, from byte `from` on, at most `count` bytes.
bool read_chunk(const AVISTREAM *s, size_t i, uint32_t from, uint8_t *dest, uint32_t count) {
  const Chunk &c = s->chunks[i];
  return read_at(s->file->fd, c.offset + from, dest, count);
}

// Each chunk is one sample.  A null buffer reports only chunk rel's size.  Whole chunks are read
// while they fit; only a first chunk that does not fit yields BUFFERTOOSMALL.
int32_t read_frames(AVISTREAM *s, uint64_t rel, int32_t samples, uint8_t *buffer, int32_t buffer_size,
                    int32_t *bytes, int32_t *read) {
  if (!buffer) {
    *bytes = int32_t(std::min<uint32_t>(s->chunks[rel].size, 0x7FFFFFFF));
    return AVIERR_OK;
  }
  // samples of 0 or less still read one chunk; example: rel 5, samples 3 and 6 chunks give end 6,
  // so two chunks at most.
  uint64_t end = std::min<uint64_t>(s->chunks.size(), rel + uint64_t(std::max(samples, 1)));
  uint32_t room = uint32_t(std::max(buffer_size, 0));
  for (uint64_t i = rel; i < end; i++) {
    uint32_t size = s->chunks[i].size;
    if (size > room) {
      if (i == rel) {
        *bytes = int32_t(std::min<uint32_t>(size, 0x7FFFFFFF));
        return AVIERR_BUFFERTOOSMALL;
      }
      break;
    }
    if (!read_chunk(s, size_t(i), 0, buffer + *bytes, size)) return AVIERR_FILEREAD;
    *bytes += int32_t(size);
    room -= size;
    *read += 1;
  }
  return AVIERR_OK;
}

int32_t read_samples(AVISTREAM *s, uint64_t rel, int32_t samples, uint8_t *buffer, int32_t buffer_size,
                     int32_t *bytes, int32_t *read) {
  uint64_t total = s->first_sample.back();
  size_t i = chunk_of_sample(s, rel);
  // AVISTREAMREAD_CONVENIENT reads to the end of the chunk holding rel: with first_sample {0,
  // 1000, 2000} and rel 700, want is 300.
  uint64_t want = samples == AVISTREAMREAD_CONVENIENT ? s->first_sample[i + 1] - rel : uint64_t(std::max(samples, 0));
  want = std::min(want, total - rel);
  if (!buffer) {
    *bytes = int32_t(s->sample_size);
    return AVIERR_OK;
  }
  // Only whole samples that fit are read: a 1000-byte buffer at 4 bytes per sample holds 250.
  want = std::min<uint64_t>(want, uint32_t(std::max(buffer_size, 0)) / s->sample_size);
  if (want == 0) {
    *bytes = int32_t(s->sample_size);
    // samples 0 is a size query and succeeds; otherwise the buffer holds not even one sample.
    return samples == 0 ? AVIERR_OK : AVIERR_BUFFERTOOSMALL;
  }
  uint64_t sample = rel;
  uint8_t *out = buffer;
  while (want) {
    while (i + 1 < s->chunks.size() && s->first_sample[i + 1] <= sample) i++;
    uint64_t inside = sample - s->first_sample[i];
    uint64_t take = std::min(want, s->first_sample[i + 1] - sample);
    if (take == 0) break;
    uint32_t n = uint32_t(take * s->sample_size);
    if (!read_chunk(s, i, uint32_t(inside * s->sample_size), out, n)) return AVIERR_FILEREAD;
    out += n;
    sample += take;
    want -= take;
  }
  *read = int32_t(sample - rel);
  *bytes = int32_t(out - buffer);
  return AVIERR_OK;
}

}  // namespace

namespace zuvo_avi {

// Works on a copy of the stored format and applies, in list order, every palette change whose
// frame is at most rel, so the changes add up; a change that cannot be read is skipped.
std::vector<uint8_t> format_at(const AVISTREAM *s, uint32_t rel) {
  std::vector<uint8_t> f = s->format;
  if (s->info.fccType != streamtypeVIDEO || s->palette_changes.empty() || f.size() < 40) return f;
  PaletteView view = palette_of_format(f.data(), uint32_t(f.size()));
  if (!view.count) return f;
  std::vector<uint8_t> data;
  for (const PaletteChange &p : s->palette_changes) {
    // The break treats palette_changes as ordered by frame.
    if (p.frame > rel) break;
    data.resize(p.size);
    if (p.size && read_at(s->file->fd, p.offset, data.data(), p.size))
      apply_palette_change(data.data(), p.size, f.data() + view.offset, view.count);
  }
  return f;
}

}  // namespace zuvo_avi

void AVIFileInit(void) {}

// A file opened with OF_WRITE or OF_CREATE goes to the writer; any other is parsed for reading.
int32_t AVIFileOpenA(PAVIFILE *out, const char *name, uint32_t mode, void *) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!name) return AVIERR_BADPARAM;
  auto *file = new AVIFILE;
  file->mode = mode;
  file->refs = 1;
  int32_t r;
  if (mode & (OF_WRITE | OF_CREATE)) {
    r = writer_create(file, name);
  } else {
    file->fd = zuvo_file_open_read(name);
    int64_t size = file->fd >= 0 ? zuvo_file_size(file->fd) : -1;
    if (size < 0) {
      r = AVIERR_FILEOPEN;
    } else {
      file->size = uint64_t(size);
      r = parse_file(file);
    }
  }
  if (r != AVIERR_OK) {
    // Dropping the writer first keeps destroy from finishing and writing headers into a file whose
    // creation failed.
    file->writer.reset();
    destroy(file);
    return r;
  }
  *out = file;
  return AVIERR_OK;
}

// Copies at most size bytes of the record; the width and height fall back to the first video
// stream's frame rectangle when the main header gives 0.
int32_t AVIFileInfoA(PAVIFILE file, AVIFILEINFOA *info, int32_t size) {
  if (!file || !info || size < 0) return AVIERR_BADPARAM;
  AVIFILEINFOA r{};
  r.dwMaxBytesPerSec = file->max_bytes_per_sec;
  r.dwFlags = file->flags;
  r.dwCaps = AVIFILECAPS_CANREAD | (file->writer ? AVIFILECAPS_CANWRITE : 0);
  r.dwStreams = uint32_t(file->streams.size());
  r.dwSuggestedBufferSize = file->suggested_buffer;
  r.dwWidth = file->width;
  r.dwHeight = file->height;
  if (const AVISTREAM *v = first_of(file, streamtypeVIDEO)) {
    if (!r.dwWidth || !r.dwHeight) {
      r.dwWidth = uint32_t(std::max(v->info.rcFrame.right - v->info.rcFrame.left, 0));
      r.dwHeight = uint32_t(std::max(v->info.rcFrame.bottom - v->info.rcFrame.top, 0));
    }
    r.dwScale = v->info.dwScale;
    r.dwRate = v->info.dwRate;
    r.dwLength = v->info.dwLength;
  } else if (const AVISTREAM *a = first_of(file, streamtypeAUDIO)) {
    // Without video the file's rate is the sound's sample rate.
    r.dwScale = 1;
    // The rate is the 32-bit value at byte 4 of the sound's format, or 0 for a shorter format.
    r.dwRate = a->format.size() >= 8 ? get32(a->format.data() + 4) : 0;
    r.dwLength = a->info.dwLength;
  }
  memcpy(r.szFileType, "AVI", 4);
  memcpy(info, &r, std::min<size_t>(size_t(size), sizeof r));
  return AVIERR_OK;
}

// Each stream handed out holds one reference on itself and one on its file, so the file outlives
// its streams.  Streams with a rate or scale of 0 are refused.
int32_t AVIFileGetStream(PAVIFILE file, PAVISTREAM *out, uint32_t type, int32_t index) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!file || index < 0) return AVIERR_BADPARAM;
  AVISTREAM *s = find_stream(file, type, index);
  if (!s) return AVIERR_NODATA;
  if (s->bad_rate) return AVIERR_BADFORMAT;
  s->file = file;
  s->refs++;
  file->refs++;
  *out = s;
  return AVIERR_OK;
}

uint32_t AVIFileRelease(PAVIFILE file) {
  // A handle whose count is already 0 is left alone.
  if (!file || file->refs == 0) return 0;
  if (--file->refs) return file->refs;
  destroy(file);
  return 0;
}

// The caller keeps ownership of fd: destroying the file does not close it.
int32_t AVIFileCreateOnHandle(PAVIFILE *out, int fd) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (fd < 0) return AVIERR_BADPARAM;
  auto *file = new AVIFILE;
  file->mode = OF_WRITE | OF_CREATE;
  file->refs = 1;
  file->fd = fd;
  file->owns_fd = false;
  writer_start(file, "");
  *out = file;
  return AVIERR_OK;
}

// Succeeds only for the last reference; an earlier call still drops one reference but returns
// AVIERR_UNSUPPORTED.
int32_t AVIFileReleaseWritten(PAVIFILE file) {
  if (!file || file->refs == 0 || !file->writer) return AVIERR_BADPARAM;
  if (--file->refs) return AVIERR_UNSUPPORTED;
  return destroy(file) ? AVIERR_OK : AVIERR_FILEWRITE;
}

int32_t AVIStreamOpenFromFileA(PAVISTREAM *out, const char *name, uint32_t type, int32_t index,
                               uint32_t mode, void *handler) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (mode & (OF_WRITE | OF_CREATE)) return AVIERR_READONLY;
  PAVIFILE file;
  int32_t r = AVIFileOpenA(&file, name, OF_READ, handler);
  if (r != AVIERR_OK) return r;
  r = AVIFileGetStream(file, out, type, index);
  // The stream's own reference on the file keeps it open after this one is dropped.
  AVIFileRelease(file);
  return r;
}

int32_t AVIStreamInfoA(PAVISTREAM s, AVISTREAMINFOA *info, int32_t size) {
  if (!s || !info || size < 0) return AVIERR_BADPARAM;
  memcpy(info, &s->info, std::min<size_t>(size_t(size), sizeof s->info));
  return AVIERR_OK;
}

// The mask keeps the result non-negative.
int32_t AVIStreamStart(PAVISTREAM s) { return s ? int32_t(s->info.dwStart & 0x7FFFFFFF) : -1; }

int32_t AVIStreamLength(PAVISTREAM s) { return s ? int32_t(s->info.dwLength & 0x7FFFFFFF) : -1; }

int32_t AVIStreamReadFormat(PAVISTREAM s, int32_t pos, void *format, int32_t *size) {
  if (!s || !size) return AVIERR_BADPARAM;
  // A position before the stream's start reads the format at frame 0.
  int64_t rel = std::max<int64_t>(int64_t(pos) - int64_t(s->info.dwStart), 0);
  // Streams being written and compressed streams report their stored format, without palette
  // changes.
  std::vector<uint8_t> f = s->writer || !s->file ? s->format : format_at(s, uint32_t(std::min<int64_t>(rel, INT32_MAX)));
  if (format && *size > 0 && !f.empty()) memcpy(format, f.data(), std::min<size_t>(size_t(*size), f.size()));
  *size = int32_t(f.size());
  return AVIERR_OK;
}

int32_t AVIStreamRead(PAVISTREAM s, int32_t start, int32_t samples, void *buffer, int32_t buffer_size,
                      int32_t *bytes, int32_t *read) {
  int32_t dummy_bytes, dummy_read;
  if (!bytes) bytes = &dummy_bytes;
  if (!read) read = &dummy_read;
  *bytes = 0;
  *read = 0;
  if (!s) return AVIERR_BADPARAM;
  if (s->writer || !s->file) return AVIERR_UNSUPPORTED;
  int64_t rel = int64_t(start) - int64_t(s->info.dwStart);
  if (rel < 0) return AVIERR_BADPARAM;
  // A start at or past the stream's end succeeds with nothing read.
  if (uint64_t(rel) >= s->info.dwLength) return AVIERR_OK;
  auto *out = static_cast<uint8_t *>(buffer);
  if (s->sample_size) return read_samples(s, uint64_t(rel), samples, out, buffer_size, bytes, read);
  return read_frames(s, uint64_t(rel), samples, out, buffer_size, bytes, read);
}

uint32_t AVIStreamRelease(PAVISTREAM s) {
  if (!s || s->refs == 0) return 0;
  if (!s->file) {
    // A compressed stream belongs to no file: it goes with its last reference.
    if (--s->refs) return s->refs;
    writer_release_compressed(s);
    return 0;
  }
  // The stream record itself is freed with its file; each release here drops one of the file's
  // references.
  uint32_t left = --s->refs;
  AVIFileRelease(s->file);
  return left;
}
