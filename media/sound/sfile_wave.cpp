// WAVE files and headerless PCM files.
#include <cstring>

#include "media/input/file_peek.h"
#include "media/sound/sfile_internal.h"
#include "util/olmfile.h"

namespace {

constexpr uint32_t kBlockSize = 16384;

uint32_t fourcc(const char *t) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

uint32_t le32(const uint8_t *b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A WAVE file as the header walk reads it: through the open file...
struct FileBytes {
  OLMFile *f;
  bool get32(uint32_t *v) {
    uint8_t b[4];
    if (OLMFileGet(f, b, 4) != 4) return false;
    *v = le32(b);
    return true;
  }
  uint64_t pos() { return OLMFileGetPos(f); }
  void seek(uint64_t to) { OLMFileSetPos(f, to); }
  uint64_t size() { return OLMFileSize(f); }
};

// ... or from the whole file as the probe's look holds it, with the same results.
struct HeldBytes {
  const uint8_t *bytes;
  uint64_t length;
  uint64_t at = 0;
  bool get32(uint32_t *v) {
    if (at > length || length - at < 4) return false;
    *v = le32(bytes + at);
    at += 4;
    return true;
  }
  uint64_t pos() const { return at; }
  void seek(uint64_t to) { at = to; }
  // As OLMFileSize: never less than the position.
  uint64_t size() const { return at > length ? at : length; }
};

// Walks the chunks from the current position to the one named id; on success the file stands
// after its size word and *size holds the size.
template <class Bytes>
bool find_chunk(Bytes &f, uint32_t id, uint32_t *size) {
  const uint64_t file_size = f.size();
  for (;;) {
    uint32_t name, length;
    if (!f.get32(&name) || !f.get32(&length)) return false;
    if (name == id) {
      *size = length;
      return true;
    }
    uint64_t next = f.pos() + ((uint64_t(length) + 1) & ~uint64_t(1));
    if (next >= file_size) return false;
    f.seek(next);
  }
}

// What the probe takes from a WAVE header.
struct WaveHeader {
  uint32_t tag;   // the format tag, and the channel count in the high half
  uint32_t rate;
  uint32_t bits;  // the block alignment, and the bits per sample in the high half
  uint64_t data_start;
  uint64_t total; // the data chunk's bytes that the file holds
};

// False for a file that is no PCM WAVE file.
template <class Bytes>
bool read_header(Bytes &f, WaveHeader *h) {
  uint32_t riff, ignored, wave, fmt_size, data_size;
  if (!f.get32(&riff) || !f.get32(&ignored) || !f.get32(&wave) || !SFileWaveForm(riff, wave) ||
      !find_chunk(f, fourcc("fmt "), &fmt_size))
    return false;
  const uint64_t fmt_end = f.pos() + fmt_size;
  if (!f.get32(&h->tag) || (h->tag & 0xFFFF) != 1 || !f.get32(&h->rate) || !f.get32(&ignored) ||
      !f.get32(&h->bits))
    return false;
  f.seek(fmt_end);
  if (!find_chunk(f, fourcc("data"), &data_size)) return false;
  h->data_start = f.pos();
  // A data chunk that claims more than the file holds ends where the file ends.
  const uint64_t size = f.size();
  const uint64_t held = size > h->data_start ? size - h->data_start : 0;
  h->total = data_size < held ? data_size : held;
  return true;
}

// The common tail of raw and WAVE sources.
InputProbeResult take(SFile *s, OLMFile *f, const char *name, uint32_t rate, uint32_t bits,
                      uint32_t channels, const SFileProbeInput *in) {
  if (!SFileSetSourceFormat(s, rate, bits, channels, in->callback)) {
    OLMFileClose(f);
    return INPUT_PROBE_FAILED;
  }
  s->file = f;
  std::strcpy(s->name, name);
  s->kind = SFILE_KIND_WAVE;
  SFileSetTypeName(s, "Wave");
  s->block_size = kBlockSize;
  return INPUT_PROBE_OPENED;
}

uint32_t read_wave(SFile *s, uint8_t *dst, uint32_t room) { return OLMFileGet(s->file, dst, room); }

void rewind_wave(SFile *s) { OLMFileSetPos(s->file, s->data_start); }

void close_wave(SFile *s) {
  OLMFileClose(s->file);
  s->file = nullptr;
}

}  // namespace

const SFileReaderOps SFileWaveReader = {SFILE_KIND_WAVE, read_wave, rewind_wave, close_wave};

bool SFileWaveForm(uint32_t riff, uint32_t form) {
  return riff == fourcc("RIFF") && form == fourcc("WAVE");
}

InputProbeResult SFileProbeRaw(SFile *s, const SFileProbeInput *in, SFileProbeOutput *) {
  if (!in->raw_type) return INPUT_PROBE_NONE;
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  OLMFile *f = OLMFileOpen(kBlockSize, name, OLMFILE_READ);
  if (!f) return INPUT_PROBE_NONE;
  uint64_t size = OLMFileSize(f);
  uint64_t skip = in->raw_skip;
  if (size && skip >= size) skip = size - 1;
  if (!size) skip = 0;
  s->data_start = skip;
  s->total = size - skip;
  uint32_t channels = (in->raw_type & SFILE_RAW_STEREO) ? 2 : 1;
  uint32_t bits = (in->raw_type & SFILE_RAW_16BIT) ? 16 : 8;
  return take(s, f, name, in->raw_type >> SFILE_RAW_RATE_SHIFT, bits, channels, in);
}

InputProbeResult SFileProbeWave(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in)) return INPUT_PROBE_NONE;
  // A file that is not there stops the probes; one that is no WAVE file does not.
  const FilePeek &peek = FilePeekOf(in->peeks, name);
  if (!peek.missing() && InputLookRefuses(in, name)) return INPUT_PROBE_NONE;
  WaveHeader h;
  if (in->length_only && peek.whole()) {
    // Only the length is wanted: the look holds the whole file, and the file stays closed.
    HeldBytes held{peek.bytes, peek.size};
    if (!read_header(held, &h)) return INPUT_PROBE_NONE;
    s->data_start = h.data_start;
    s->total = h.total;
    return take(s, nullptr, name, h.rate, h.bits >> 16, h.tag >> 16, in);
  }
  OLMFile *f = peek.missing() ? nullptr : OLMFileOpen(kBlockSize, name, OLMFILE_READ);
  if (!f) {
    out->no_file = in->has_extension;
    return INPUT_PROBE_NONE;
  }
  FileBytes file{f};
  if (!read_header(file, &h)) {
    OLMFileClose(f);
    return INPUT_PROBE_NONE;
  }
  s->data_start = h.data_start;
  s->total = h.total;
  return take(s, f, name, h.rate, h.bits >> 16, h.tag >> 16, in);
}
