/* The compressed sound track writer: the coding chosen at open, passes of lead-in, sound and
 * padding (looped or repeated on request), and one chunk per call. */
#include "media/csfile/csfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compressor/zuvo_soundenc.h"
#include "decoder/olm_alloc.h"
#include "media/csfile/cs_chunks.h"
#include "media/sound/sfile.h"
#include "util/olm_text.h"

namespace {

constexpr uint32_t kCodecLevel = 100;
constexpr uint32_t kCodecMinRate = 16000;
constexpr uint32_t kDftLevel = 200;

uint32_t frame_bytes(const CSFile *cs) { return cs->source->output_bytes_per_frame; }

uint32_t round_down(uint64_t bytes, uint32_t frame) { return uint32_t(std::min<uint64_t>(bytes / frame * frame, 0xFFFFFFFFu / frame * frame)); }

uint32_t round_up(uint64_t bytes, uint32_t frame) { return round_down(bytes + frame - 1, frame); }

/* Bytes of output sound in ms milliseconds, rounded up to whole sample frames. */
uint32_t bytes_in_ms(const SFile *s, uint32_t ms) {
  const uint64_t per_second = uint64_t(s->output_bytes_per_frame) * s->output_rate;
  return round_up((per_second * ms + 999) / 1000, s->output_bytes_per_frame);
}

/* The source's whole length in output bytes, rounded down to whole sample frames. */
uint32_t source_length(const SFile *s) {
  const uint64_t den = uint64_t(s->source_bytes_per_frame) * s->source_rate;
  if (den == 0) return 0;
  const unsigned __int128 n = (unsigned __int128)s->total * s->output_rate * s->output_bytes_per_frame;
  const unsigned __int128 bytes = n / den;
  return round_down(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint64_t(bytes), s->output_bytes_per_frame);
}

void start_pass(CSFile *cs) {
  cs->lead_in_remaining = cs->lead_in;
  cs->pass_remaining = cs->pass_length;
}

/* Fills buffer (holding silence) with up to n bytes: lead-in, then the sound (rewound to fill
 * the pass when looping), then padding to the pass end; with the repeat flag a pass that ends
 * is followed by the next.  Returns the bytes supplied. */
uint32_t read_samples(CSFile *cs, uint8_t *buffer, uint32_t n) {
  const uint32_t frame = frame_bytes(cs);
  n = n / frame * frame;
  uint32_t supplied = 0;
  bool rewound_empty = false; /* a rewind gave nothing: the sound is empty, pad instead */
  while (supplied < n) {
    if (cs->pass_remaining == 0) {
      /* An empty pass would never bring anything: stop rather than start it again. */
      if (!cs->repeat || cs->pass_length == 0) break;
      SFileReset(cs->source);
      start_pass(cs);
      rewound_empty = false;
    }
    const uint32_t want = std::min(n - supplied, cs->pass_remaining);
    uint32_t got = std::min(want, cs->lead_in_remaining);
    if (got) {
      cs->lead_in_remaining -= got;
    } else {
      got = SFileGet(cs->source, buffer + supplied, want);
      if (got == 0 && cs->loop && !rewound_empty) {
        SFileReset(cs->source);
        got = SFileGet(cs->source, buffer + supplied, want);
        rewound_empty = got == 0;
      }
      if (got == 0) got = want; /* the sound has ended: padding (the buffer holds silence) */
    }
    cs->pass_remaining -= got;
    supplied += got;
  }
  return supplied;
}

uint32_t fetch(void *context, uint8_t *buffer, uint32_t bytes) {
  return read_samples(static_cast<CSFile *>(context), buffer, bytes);
}

/* Whether a fetch can bring anything now. */
bool sound_left(const CSFile *cs) { return cs->pass_remaining > 0 || (cs->repeat && cs->pass_length > 0); }

}  // namespace

CSFile *CSFileOpen(const char *name, uint32_t level, uint32_t loop, uint32_t repeat, uint32_t lead_in_ms,
                   uint32_t length_ms, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start, int32_t end,
                   uint32_t track, uint32_t raw_type, uint32_t skip, MessageCallback callback) {
  CSFile *cs = static_cast<CSFile *>(utilmalloc(sizeof(CSFile)));
  if (!cs) return nullptr;
  std::memset(cs, 0, sizeof *cs);
  if (raw_type) {
    rate = raw_type >> 3;
    bits = channels = 0;
    cs->plain = raw_type >= 4;
  }
  cs->source = SFileOpen(name, rate, bits, channels, start, end, track, raw_type, skip, 0, callback);
  if (!cs->source) {
    utilfree(cs);
    return nullptr;
  }
  const SFile *s = cs->source;
  cs->quality = level % 100;
  cs->loop = loop;
  cs->repeat = repeat;
  cs->silence = s->output_bits == 16 ? 0 : 0x80808080u;
  if (!raw_type && level >= kCodecLevel && s->output_bits == 16 && s->output_rate >= kCodecMinRate)
    cs->encoder = ZuvoSoundEncoderOpen(s->output_rate, s->output_channels, level < kDftLevel ? 1 : 0);
  if (!cs->encoder)
    for (Huff *&h : cs->huffs)
      if (!(h = HuffOpen(1))) {
        CSFileClose(cs);
        return nullptr;
      }
  cs->lead_in = bytes_in_ms(s, lead_in_ms);
  cs->pass_length = length_ms && !raw_type ? bytes_in_ms(s, length_ms) : source_length(s);
  start_pass(cs);
  const CSLevel l = CSLevelFor(cs->quality, s->output_bits);
  cs->mask = l.mask;
  cs->error_limit = l.limit;
  return cs;
}

void CSFileSetOutput(CSFile *csfile, OLMFile *output) {
  if (!csfile) return;
  csfile->output = output;
  for (Huff *h : csfile->huffs) HuffSetOutput(h, output);
}

void CSFilePut(CSFile *csfile, uint32_t bytes) {
  if (!csfile) return;
  CSFile *cs = csfile;
  cs->chunk_decoded_bytes = cs->chunk_bytes = 0;
  const uint32_t frame = frame_bytes(cs);
  bytes = bytes / frame * frame;
  if (!cs->repeat) bytes = std::min(bytes, cs->pass_remaining);
  if (bytes == 0 || !sound_left(cs)) return;
  if (cs->encoder) {
    cs->chunk_bytes = CSWriteCodecChunk(cs->output, cs->encoder, cs->quality, bytes, fetch, cs, &cs->chunk_decoded_bytes);
  } else {
    std::vector<uint8_t> buffer(bytes, uint8_t(cs->silence));
    const uint32_t supplied = read_samples(cs, buffer.data(), bytes);
    if (supplied == 0) return;
    const SFile *s = cs->source;
    cs->chunk_bytes = cs->plain ? CSWritePlainChunk(cs->output, buffer.data(), supplied)
                                : CSWriteDpcmChunk(cs->output, cs->huffs, buffer.data(), supplied, s->output_bits,
                                                   s->output_channels, CSLevel{cs->mask, cs->error_limit});
    cs->chunk_decoded_bytes = supplied;
  }
  cs->total_decoded_bytes += cs->chunk_decoded_bytes;
  cs->total_chunk_bytes += cs->chunk_bytes;
}

void CSFileClose(CSFile *csfile) {
  if (!csfile) return;
  SFileClose(csfile->source);
  utilfree(csfile->encoder);
  for (Huff *h : csfile->huffs) HuffClose(h);
  std::memset(csfile, 0, sizeof *csfile);
  utilfree(csfile);
}

void CSFileCommandline(char *command_line, uint32_t *level, uint32_t *flag, uint32_t *rate, uint32_t *bits,
                       uint32_t *channels, int32_t *start, int32_t *end, uint32_t *track, uint32_t *raw_type,
                       uint32_t *skip) {
  const int32_t l = GetSwitchNum(command_line, 'L', 104);
  if (level) *level = uint32_t(l);
  const uint32_t p = GetSwitch(command_line, 'P') ? 1 : 0;
  if (flag) *flag = p;
  SFileCommandLine(command_line, rate, bits, channels, start, end, track, raw_type, skip);
}
