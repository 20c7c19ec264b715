// WAVE files and headerless PCM files.
#include <cstring>

#include "media/input/probe_refusals.h"
#include "media/sound/sfile_internal.h"
#include "util/olmfile.h"

namespace {

constexpr uint32_t kBlockSize = 16384;

uint32_t fourcc(const char *t) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

bool get32(OLMFile *f, uint32_t *v) {
  uint8_t b[4];
  if (OLMFileGet(f, b, 4) != 4) return false;
  *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// Walks the chunks from the current position to the one named id; on success the file stands
// after its size word and *size holds the size.
bool find_chunk(OLMFile *f, uint32_t id, uint32_t *size) {
  const uint64_t file_size = OLMFileSize(f);
  for (;;) {
    uint32_t name, length;
    if (!get32(f, &name) || !get32(f, &length)) return false;
    if (name == id) {
      *size = length;
      return true;
    }
    uint64_t next = OLMFileGetPos(f) + ((uint64_t(length) + 1) & ~uint64_t(1));
    if (next >= file_size) return false;
    OLMFileSetPos(f, next);
  }
}

// The common tail of raw and WAVE sources.
SFileProbeResult take(SFile *s, OLMFile *f, const char *name, uint32_t rate, uint32_t bits,
                      uint32_t channels, const SFileProbeInput *in) {
  if (!SFileSetSourceFormat(s, rate, bits, channels, in->callback)) {
    OLMFileClose(f);
    return SFILE_PROBE_FAILED;
  }
  s->file = f;
  std::strcpy(s->name, name);
  s->kind = SFILE_KIND_WAVE;
  SFileSetTypeName(s, "Wave");
  s->block_size = kBlockSize;
  return SFILE_PROBE_OPENED;
}

uint32_t read_wave(SFile *s, uint8_t *dst, uint32_t room) { return OLMFileGet(s->file, dst, room); }

void rewind_wave(SFile *s) { OLMFileSetPos(s->file, s->data_start); }

void close_wave(SFile *s) {
  OLMFileClose(s->file);
  s->file = nullptr;
}

}  // namespace

const SFileReaderOps SFileWaveReader = {read_wave, rewind_wave, close_wave};

SFileProbeResult SFileProbeRaw(SFile *s, const SFileProbeInput *in, SFileProbeOutput *) {
  if (!in->raw_type) return SFILE_PROBE_NONE;
  char name[SFILE_NAME_SIZE];
  if (!SFileProbeName(name, in, ".wav")) return SFILE_PROBE_NONE;
  OLMFile *f = OLMFileOpen(kBlockSize, name, OLMFILE_READ);
  if (!f) return SFILE_PROBE_NONE;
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

SFileProbeResult SFileProbeWave(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  char name[SFILE_NAME_SIZE];
  if (!SFileProbeName(name, in, ".wav")) return SFILE_PROBE_NONE;
  // A file that is not there stops the probes; one that is no WAVE file does not.
  const FilePeek &peek = FilePeekOf(in->peeks, name);
  if (WaveRefuses(peek) && !peek.missing()) return SFILE_PROBE_NONE;
  OLMFile *f = peek.missing() ? nullptr : OLMFileOpen(kBlockSize, name, OLMFILE_READ);
  if (!f) {
    out->no_file = in->has_extension;
    return SFILE_PROBE_NONE;
  }
  uint32_t riff, ignored, wave, fmt_size, tag, rate, bits, data_size;
  if (!get32(f, &riff) || riff != fourcc("RIFF") || !get32(f, &ignored) || !get32(f, &wave) ||
      wave != fourcc("WAVE") || !find_chunk(f, fourcc("fmt "), &fmt_size)) {
    OLMFileClose(f);
    return SFILE_PROBE_NONE;
  }
  uint64_t fmt_end = OLMFileGetPos(f) + fmt_size;
  if (!get32(f, &tag) || (tag & 0xFFFF) != 1 || !get32(f, &rate) || !get32(f, &ignored) ||
      !get32(f, &bits)) {
    OLMFileClose(f);
    return SFILE_PROBE_NONE;
  }
  OLMFileSetPos(f, fmt_end);
  if (!find_chunk(f, fourcc("data"), &data_size)) {
    OLMFileClose(f);
    return SFILE_PROBE_NONE;
  }
  s->data_start = OLMFileGetPos(f);
  // A data chunk that claims more than the file holds ends where the file ends.
  uint64_t size = OLMFileSize(f);
  uint64_t held = size > s->data_start ? size - s->data_start : 0;
  s->total = data_size < held ? data_size : held;
  return take(s, f, name, rate, bits >> 16, tag >> 16, in);
}
