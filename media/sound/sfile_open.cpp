// Opening a sound source: the probes in their fixed order, the cut to a start and an end, and
// the choice of the output format; closing.
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "decoder/olm_alloc.h"
#include "media/message.h"
#include "media/input/file_peek.h"
#include "media/sound/sfile_internal.h"
#include "util/olm_text.h"
#include "util/olmfile.h"

namespace {

// Milliseconds of a start or end argument: frames of a source with frames, else the value
// without its sign.  first: a start (frame n begins after n - 1 frames).
uint64_t to_milliseconds(int32_t value, uint32_t period, bool first) {
  // Values at or above zero are milliseconds already; a negative value gives its magnitude, read
  // as frames when the source has a frame period, else as milliseconds.
  if (value >= 0) return uint64_t(value);
  uint64_t n = uint64_t(-int64_t(value));
  if (!period) return n;
  // The period is in 1/100000 s, so n * period / 100 is milliseconds: a start of -3 at period 4000
  // gives (3 - 1) * 4000 / 100 = 80 ms, the time before frame 3 begins.
  if (first) n -= 1;
  return n * period / 100;
}

// Bytes of ms milliseconds of the source, in whole sample frames.
uint64_t bytes_of(const SFile *s, uint64_t ms) {
  // Rounds down to whole sample frames before scaling, so the byte count never splits a frame:
  // 44100 Hz and 80 ms give 3528 frames, times 4 bytes for 16-bit stereo, 14112 bytes.
  return uint64_t((unsigned __int128)s->source_rate * ms / 1000) * s->source_bytes_per_frame;
}

void apply_cut(SFile *s, int32_t start_arg, int32_t end_arg, uint32_t period) {
  uint64_t start = to_milliseconds(start_arg, period, true);
  uint64_t end = to_milliseconds(end_arg, period, false);
  // QuickTime takes its start in milliseconds, set even when there is no cut, and moves nothing
  // below.
  if (s->kind == SFILE_KIND_QUICKTIME) s->quicktime_start = uint32_t(start);
  // No start and no end: the source stays whole.
  if (start + end == 0) return;
  uint64_t skip = bytes_of(s, start);
  // Each kind moves its start its own way: WAVE its data offset, AVI its sample positions, the
  // others through a pending skip that reading consumes.
  if (skip < s->total) {
    switch (s->kind) {
      case SFILE_KIND_WAVE:
        s->data_start += skip;
        break;
      case SFILE_KIND_AVI: {
        int32_t samples = int32_t(skip / s->source_bytes_per_frame);
        s->avi_position += samples;
        s->avi_first_position += samples;
        break;
      }
      case SFILE_KIND_QUICKTIME:
        break;
      default:
        s->skip += skip;
        s->initial_skip += skip;
        break;
    }
    s->total -= skip;
  } else {
    // A start at or past the end leaves nothing.
    s->total = 0;
  }
  // An end before the start (an end of 0 with a start set) leaves the end open; an end equal to a
  // nonzero start leaves nothing.
  if (end >= start) {
    uint64_t length = bytes_of(s, end - start);
    if (length < s->total) s->total = length;
    s->open_end = 0;
  }
}

// A rate of 0, or bits or channels the conversion cannot make, fall back to the source's own
// value.
void choose_output(SFile *s, uint32_t rate, uint32_t bits, uint32_t channels) {
  s->output_rate = rate ? rate : s->source_rate;
  s->output_bits = (bits == 8 || bits == 16) ? bits : s->source_bits;
  s->output_channels = (channels == 1 || channels == 2) ? channels : s->source_channels;
  s->output_bytes_per_frame = s->output_channels * s->output_bits / 8;
}

}  // namespace

bool SFileSetSourceFormat(SFile *s, uint32_t rate, uint32_t bits, uint32_t channels,
                          MessageCallback callback) {
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0) {
    OLMMessage(callback, OLM_MESSAGE_ERROR,
                 "The audio format is not supported (%u channels, %u bits, %u Hz).", channels, bits,
                 rate);
    return false;
  }
  s->source_rate = rate;
  s->source_bits = bits;
  s->source_channels = channels;
  s->source_bytes_per_frame = channels * bits / 8;
  return true;
}

void SFileSetTypeName(SFile *s, const char *text) {
  std::snprintf(s->type_name, sizeof s->type_name, "%s", text);
}

const SFileReaderOps *SFileReaderFor(uint32_t kind) {
  // The first table entry whose reader has this kind; kinds without a reader, such as lists, give
  // null.
  for (size_t i = 0; i < kInputFormatCount; ++i) {
    const SFileReaderOps *reader = kInputFormats[i].sound_reader;
    if (reader && reader->kind == kind) return reader;
  }
  return nullptr;
}

SFile *SFileOpen(const char *name, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                 int32_t end, uint32_t track, uint32_t raw_type, uint32_t skip_low,
                 uint32_t skip_high, MessageCallback callback) {
  // These looks at files last for this open only, shared by its probes and by the opens of a
  // list's members.
  FilePeeks peeks;
  SFileOpenContext context;
  context.peeks = &peeks;
  return SFileOpenIn(context, name, rate, bits, channels, start, end, track, raw_type, skip_low,
                     skip_high, callback);
}

SFile *SFileOpenIn(const SFileOpenContext &context, const char *name, uint32_t rate, uint32_t bits,
                   uint32_t channels, int32_t start, int32_t end, uint32_t track, uint32_t raw_type,
                   uint32_t skip_low, uint32_t skip_high, MessageCallback callback) {
  if (!name) return nullptr;
  SFile *s = static_cast<SFile *>(utilmalloc(sizeof(SFile)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof *s);
  // -1 marks no descriptor, which SFileClose checks before closing it.
  s->program_file = -1;
  // -1 means no pending repeats, the state SFileListRewind also leaves.
  s->repeat_count = -1;
  s->callback = callback;
  s->outer = context.outer;
  SFileProbeInput in;
  in.name = name;
  in.has_extension = HasExtension(name) != nullptr;
  in.peeks = context.peeks;
  in.depth = context.depth;
  in.rate = rate;
  in.bits = bits;
  in.channels = channels;
  in.track = track;
  in.raw_type = raw_type;
  // The two halves form one 64-bit byte count.
  in.raw_skip = uint64_t(skip_high) << 32 | skip_low;
  in.callback = callback;
  in.length_only = context.length_only;
  SFileProbeOutput out;
  InputProbeResult result = INPUT_PROBE_NONE;
  // The sound openers of the table in order, for a name that fits the record.
  const size_t count = std::strlen(name) < SFILE_NAME_SIZE ? kInputFormatCount : 0;
  for (size_t i = 0; i < count; ++i) {
    const InputFormat &format = kInputFormats[i];
    if (!format.sound) continue;
    in.format = &format;
    result = format.sound(s, &in, &out);
    // The first probe that opens or fails ends the search, as does one reporting that the name
    // cannot open at all.
    if (result != INPUT_PROBE_NONE || out.no_file) break;
  }
  if (result != INPUT_PROBE_OPENED) {
    // Only when no probe took the name is the generic message given.
    if (result == INPUT_PROBE_NONE)
      OLMMessage(callback, OLM_MESSAGE_ERROR, "Error opening the audio input file.");
    SFileClose(s);
    return nullptr;
  }
  // The cut needs the source format and total that the probe has set.
  apply_cut(s, start, end, out.frame_period);
  s->remaining = s->total;
  s->ended = s->total == 0;
  if (s->kind == SFILE_KIND_LIST) {
    // A list delivers in the format its probe settled from the caller's and its members', so its
    // output is its source format.
    choose_output(s, s->source_rate, s->source_bits, s->source_channels);
  } else {
    choose_output(s, rate, bits, channels);
  }
  // A file starts at the first byte of the cut; a list at its first entry.
  if (s->kind == SFILE_KIND_WAVE) SFileWaveReader.rewind(s);
  if (s->kind == SFILE_KIND_LIST) SFileListRewind(s);
  if (s->kind == SFILE_KIND_QUICKTIME) SFileQuickTimeReader.rewind(s);
  return s;
}

void SFileClose(SFile *s) {
  if (!s) return;
  // The kind's own resources go first, then those every record may hold, including a list's open
  // member, closed in turn.
  if (const SFileReaderOps *ops = SFileReaderFor(s->kind)) ops->close(s);
  utilfree(s->block);
  if (s->program_file >= 0) close(s->program_file);
  SFileClose(s->member);
  if (s->list_file) OLMFileClose(s->list_file);
  SFileDropNumbers(s);
  std::memset(s, 0, sizeof *s);
  utilfree(s);
}
