/* The level tables, the DPCM stream and the three kinds of sound chunk. */
#include "media/csfile/cs_chunks.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/* Per tens digit of the quality: the delta masks, and the error limits (one row more, for
 * the units digit's step towards the next row). */
constexpr int32_t kMask8[10] = {255, -2, -2, -4, -4, -8, -8, -16, -16, -32};
constexpr int32_t kMask16[10] = {65535, -4, -8, -16, -64, -128, -256, -512, -1024, -2048};
constexpr uint32_t kLimit8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
constexpr uint32_t kLimit16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

int32_t sample_at(const uint8_t *p, bool sixteen) {
  if (!sixteen) return p[0];
  return int16_t(uint16_t(p[0] | p[1] << 8));
}

/* One channel's delta from prev to the sample, rounded by the level where the result stays
 * within the limit; returns the delta as sent (8 or 16 bits) and moves prev on. */
uint32_t delta(int32_t &prev, int32_t sample, bool sixteen, bool stereo, CSLevel level) {
  if (sixteen) {
    const uint32_t d = uint32_t(sample - prev) & 0xFFFFu;
    uint32_t m = d & (uint32_t(level.mask) & 0xFFFFu);
    const int32_t r = int16_t(uint16_t(prev + int32_t(m)));
    if (uint32_t(std::abs(r - sample)) > level.limit) m = d;
    prev = int16_t(uint16_t(prev + int32_t(m)));
    return m;
  }
  const uint32_t d = uint32_t(sample - prev) & 0xFFu;
  uint32_t m = d & (uint32_t(level.mask) & 0xFFu);
  /* Mono compares bytes; stereo the plain sum, so that a delta that wraps is always exact. */
  const int32_t r = stereo ? prev + int32_t(m) : (prev + int32_t(m)) & 0xFF;
  if (uint32_t(std::abs(r - sample)) > level.limit) m = d;
  prev = (prev + int32_t(m)) & 0xFF;
  return m;
}

void put_u32_at(OLMFile *out, uint64_t pos, uint32_t value) {
  const uint64_t end = OLMFileGetPos(out);
  OLMFileSetPos(out, pos);
  OLMFilePut32(out, value);
  OLMFileSetPos(out, end);
}

/* Pads the chunk that began at start to a multiple of 4 bytes and writes its length word. */
uint32_t finish_chunk(OLMFile *out, uint64_t start) {
  OLMFileByteAlign(out);
  while ((OLMFileGetPos(out) - start) % 4) OLMFilePut8(out, 0);
  const uint32_t size = uint32_t(OLMFileGetPos(out) - start);
  put_u32_at(out, start, size);
  return size;
}

}  // namespace

CSLevel CSLevelFor(uint32_t quality, uint32_t bits) {
  quality %= 100;
  const uint32_t t = quality / 10, u = quality % 10;
  const uint32_t *e = bits == 16 ? kLimit16 : kLimit8;
  return CSLevel{bits == 16 ? kMask16[t] : kMask8[t], e[t] + (e[t + 1] - e[t]) * u / 10};
}

void CSWriteDpcm(Huff *const huffs[4], OLMFile *out, const uint8_t *samples, uint32_t bytes, uint32_t bits,
                 uint32_t channels, CSLevel level) {
  const bool sixteen = bits == 16, stereo = channels == 2;
  const uint32_t width = sixteen ? 2 : 1, frame = width * channels;
  const uint32_t frames = bytes / frame;
  const uint32_t trees = width * channels; /* tree c x width + byte: low byte before high byte */

  /* First pass: the deltas, counted. */
  for (uint32_t i = 0; i < trees; i++) HuffInitStats(huffs[i]);
  std::vector<uint16_t> deltas(size_t(frames > 0 ? frames - 1 : 0) * channels);
  int32_t prev[2] = {0, 0};
  for (uint32_t c = 0; c < channels; c++) prev[c] = sample_at(samples + c * width, sixteen);
  for (uint32_t f = 1, k = 0; f < frames; f++)
    for (uint32_t c = 0; c < channels; c++, k++) {
      const uint32_t m = delta(prev[c], sample_at(samples + f * frame + c * width, sixteen), sixteen, stereo, level);
      deltas[k] = uint16_t(m);
      HuffAddStat(huffs[c * width], m & 0xFFu);
      if (sixteen) HuffAddStat(huffs[c * width + 1], m >> 8);
    }
  /* A single sample frame has no deltas; its trees still have to be readable, so each gets one
   * leaf (which costs no bits). */
  if (frames == 1)
    for (uint32_t i = 0; i < trees; i++) HuffAddStat(huffs[i], 0);

  OLMFilePutBits(out, 1u | (stereo ? 2u : 0u) | (sixteen ? 4u : 0u), 3);
  for (uint32_t i = 0; i < trees; i++) {
    HuffSetOutput(huffs[i], out);
    /* A tree too deep to write is built again from halved counts (nothing was written). */
    while (HuffStartEncode(huffs[i]) < 0)
      for (uint32_t s = 0; s < huffs[i]->symbols; s++)
        if (huffs[i]->codes[s]) huffs[i]->codes[s] = huffs[i]->codes[s] > 1 ? huffs[i]->codes[s] / 2 : 1;
  }
  /* The base sample frame: channel 1 first, each sample's high byte before its low byte. */
  for (uint32_t c = channels; c-- > 0;) {
    const uint8_t *p = samples + c * width;
    if (sixteen) OLMFilePutBits(out, p[1], 8);
    OLMFilePutBits(out, p[0], 8);
  }
  for (size_t k = 0; k < deltas.size(); k++) {
    const uint32_t c = uint32_t(k % channels);
    HuffEncode(huffs[c * width], deltas[k] & 0xFFu);
    if (sixteen) HuffEncode(huffs[c * width + 1], deltas[k] >> 8);
  }
  OLMFileByteAlign(out);
}

uint32_t CSWritePlainChunk(OLMFile *out, const uint8_t *samples, uint32_t bytes) {
  const uint64_t start = OLMFileGetPos(out);
  OLMFilePut32(out, 0);
  OLMFilePut(out, samples, bytes);
  return finish_chunk(out, start);
}

uint32_t CSWriteDpcmChunk(OLMFile *out, Huff *const huffs[4], const uint8_t *samples, uint32_t bytes,
                          uint32_t bits, uint32_t channels, CSLevel level) {
  const uint64_t start = OLMFileGetPos(out);
  OLMFilePut32(out, 0);
  OLMFilePut32(out, bytes);
  CSWriteDpcm(huffs, out, samples, bytes, bits, channels, level);
  return finish_chunk(out, start);
}

uint32_t CSWriteCodecChunk(OLMFile *out, ZuvoSoundEncoder *encoder, uint32_t quality, uint32_t bytes,
                           CSFetch fetch, void *context, uint32_t *decoded) {
  *decoded = 0;
  if (bytes == 0) return 0;
  const uint64_t start = OLMFileGetPos(out);
  OLMFilePut32(out, 0);
  OLMFilePut32(out, 0);
  uint32_t wanted = bytes;
  while (wanted > 0) {
    const uint32_t offset = encoder->first_frame ? 0 : encoder->overlap_bytes;
    const uint32_t want = encoder->frame_bytes - offset;
    uint8_t *input = reinterpret_cast<uint8_t *>(encoder->input) + offset;
    std::memset(input, 0, want);
    const uint32_t got = fetch(context, input, want);
    if (got == 0) break; /* the sound gave nothing: no frame to code */
    const uint8_t *coded;
    uint32_t size, frame_decoded;
    ZuvoSoundEncodePacket(encoder, quality, got, &coded, &size, &frame_decoded);
    OLMFilePut(out, coded, size);
    *decoded += frame_decoded;
    if (frame_decoded == 0 || frame_decoded > wanted) break;
    wanted -= frame_decoded;
  }
  const uint32_t size = finish_chunk(out, start);
  put_u32_at(out, start + 4, *decoded);
  return size;
}
