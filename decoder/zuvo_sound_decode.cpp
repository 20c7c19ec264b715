/* Sound decoder: opening, frame reading, cross-fade and per-track packets. */
#include <cmath>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_fft.h"
#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_sound_internal.h"
#include "decoder/zuvo_sound_tables.h"

using namespace zuvo_sound;

namespace {

/* Bounded reader of 32-bit little-endian words, bits from the least significant end.  Words
 * past the end read as zero and set overrun. */
struct BitReader {
  const uint8_t *data;
  uint32_t size;
  uint32_t next;     /* offset of the next word to load */
  uint64_t acc;      /* buffered bits, next bit at bit 0 */
  uint32_t count;    /* bits in acc */
  // Words past the end count here as well, so consumed() can exceed size x 8;
  // ZuvoReadSoundCoefficients treats that as damage.
  uint64_t loaded;   /* bits loaded into acc so far (words past the end count as zeros) */

  void init(const uint8_t *d, uint32_t s) {
    data = d;
    size = s;
    next = 0;
    acc = 0;
    count = 0;
    loaded = 0;
  }
  // Loads one of three things: the next whole word, a short last word with its missing high bytes
  // as zero, or a zero word once next has reached size. Either way count and loaded grow by 32. It
  // is called only with fewer than 32 bits held, so the shift stays inside the 64-bit accumulator.
  inline void refill() {
    uint32_t w = 0;
    if (next + 4 <= size) {
      w = uint32_t(data[next]) | uint32_t(data[next + 1]) << 8 | uint32_t(data[next + 2]) << 16 |
          uint32_t(data[next + 3]) << 24;
      next += 4;
    } else if (next < size) {
      for (uint32_t i = 0; next + i < size; i++) w |= uint32_t(data[next + i]) << (8 * i);
      next = size;
    }
    acc |= uint64_t(w) << count;
    count += 32;
    loaded += 32;
  }
  /* At least 32 bits are buffered afterwards. */
  inline void need() {
    if (count < 32) refill();
  }
  // n must be below 32, because 1u << 32 is undefined; the callers ask for at most 29 bits.
  inline uint32_t peek(uint32_t n) const { return uint32_t(acc) & ((1u << n) - 1u); }
  inline void skip(uint32_t n) {
    acc >>= n;
    count -= n;
  }
  uint64_t consumed() const { return loaded - count; }
  inline uint32_t get(uint32_t n) {
    need();
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
};

/* w bits of magnitude and, when it is not 0, a sign bit; 17 bits must be buffered. */
inline float take_coefficient(BitReader &br, uint32_t w, uint32_t mask, float step) {
  uint32_t bits = uint32_t(br.acc);
  uint32_t v = bits & mask;
  // A zero magnitude carries no sign bit, so it takes w bits and any other value takes w + 1.
  uint32_t nonzero = v != 0;
  uint32_t neg = (bits >> w) & nonzero;
  br.skip(w + nonzero);
  float f = float(int32_t(v)) * step;
  uint32_t u;
  std::memcpy(&u, &f, 4);
  // The sign goes in by flipping the float's sign bit. Example: w = 3 with low bits 1101 gives v =
  // 5 and bit 3 set; 4 bits are skipped and the result is -5 x step.
  u ^= neg << 31;
  std::memcpy(&f, &u, 4);
  return f;
}

/* Reads one coded float; sets *bad for an exponent the format does not use. */
inline float read_float(BitReader &br, uint32_t &bad) {
  br.need();
  uint32_t v = br.peek(29);
  br.skip(29);
  // Bits 0-4 are the exponent x, bits 5-27 the mantissa m and bit 28 the sign, for a value of m x
  // 2^(x - 23); x = 23 with m = 3 gives 3.0. A larger exponent is still decoded but marks the
  // frame damaged.
  uint32_t x = v & 31u, m = (v >> 5) & 0x7FFFFFu;
  if (x > 23) bad = 1;
  float f = std::ldexp(float(m), int(x) - 23);
  return (v >> 28) & 1u ? -f : f;
}

/* Reads the B band steps and the coefficient groups of one transform into c[0..e-1]. */
void read_coefficients(BitReader &br, const ZuvoAudioDecoder *dec, float *c, uint32_t &bad) {
  const uint32_t e = dec->transform_length;
  const uint32_t B = dec->band_count;
  const float *steps = Steps();
  float band_step[kMaxBands];
  // The first two coefficients are plain coded floats; the banded groups start at coefficient 2.
  c[0] = read_float(br, bad);
  c[1] = read_float(br, bad);
  // One 8-bit index into the step table per band, all read before any group.
  for (uint32_t b = 0; b < B; b++) band_step[b] = steps[br.get(8)];
  // Band starts are counted in bins of two coefficients, hence the factor 2 below.
  // ZuvoAudioDecoderOpen keeps E[0] at 1 or more, so no band starts before coefficient 2.
  // Coefficients ahead of the first band use step 0 and decode as zero.
  const uint32_t *E = dec->band_starts;
  /* Current band: none until coefficient 2 E[0]; cur = index of the next band start. */
  uint32_t next_band = 0;
  float step = 0.0f;
  uint32_t next_start = 2 * E[0];
  uint32_t k = 2;
  while (k < e) {
    br.need();
    uint32_t len;
    // Group header: a set first bit takes 5 bits in all, and its upper four pick a length of 8 x a
    // kRunLengths entry; a clear bit means 8 coefficients. A 4-bit width w follows.
    if (br.peek(1)) {
      len = 8 * kRunLengths[(br.peek(5) >> 1) & 15u];
      br.skip(5);
    } else {
      len = 8;
      br.skip(1);
    }
    uint32_t w = br.peek(4);
    br.skip(4);
    // A group that would run past the transform is cut at e.
    uint32_t end = e - k < len ? e : k + len;
    if (w == 0) {
      std::memset(c + k, 0, (end - k) * sizeof(float));
      // A zero-width group reads no coefficient bits. The band state must still move past every
      // band starting inside it, so the next group begins with the right step.
      while (next_band < B && next_start < end) {
        step = band_step[next_band];
        next_band++;
        next_start = next_band < B ? 2 * E[next_band] : 0xFFFFFFFFu;
      }
      k = end;
      continue;
    }
    const uint32_t mask = (1u << w) - 1u;
    while (k < end) {
      while (next_band < B && next_start <= k) {
        step = band_step[next_band];
        next_band++;
        next_start = next_band < B ? 2 * E[next_band] : 0xFFFFFFFFu;
      }
      // Coefficients up to the next band start or the group end, whichever comes first, share one
      // step.
      uint32_t seg = end < next_start ? end : next_start;
      /* After need() at least 32 bits are buffered: two coefficients of at most 16 bits. */
      for (; k + 2 <= seg; k += 2) {
        br.need();
        c[k] = take_coefficient(br, w, mask, step);
        c[k + 1] = take_coefficient(br, w, mask, step);
      }
      if (k < seg) {
        br.need();
        c[k] = take_coefficient(br, w, mask, step);
        k++;
      }
    }
  }
}

/* Bytes from the frame start to the end of the last word touched by the bits read. */
inline uint32_t used_bytes(uint64_t bits) { return uint32_t((bits + 31) / 32 * 4); }

}  // namespace

extern "C" ZuvoAudioDecoder *ZuvoAudioDecoderOpen(uint32_t rate, uint32_t channels, uint32_t variant_flags) {
  Geometry g;
  bool dct = (variant_flags & ZUVO_SOUND_DCT_VARIANT) != 0;
  if (!MakeGeometry(rate, channels, dct, g)) return nullptr;
  uint32_t e = g.e;
  // Work areas for transforms of length e: 2 + round(sqrt(e / 2)) ints, plus 5e/4 floats for the
  // DCT or e/2 for the DFT.
  uint32_t ip_count = 2 + uint32_t(std::lround(std::sqrt(double(e / 2))));
  uint32_t w_count = dct ? 5 * e / 4 : e / 2;
  void *starts = nullptr, *ip = nullptr, *w = nullptr, *held = nullptr, *out = nullptr;
  // The five areas are registered first and then made together with the decoder record by
  // GroupAllocMake, which is why one utilfree releases everything; a null block means nothing was
  // made.
  GroupAllocAdd(&starts, (g.bands + 1) * sizeof(uint32_t));
  GroupAllocAdd(&ip, ip_count * sizeof(int));
  GroupAllocAdd(&w, w_count * sizeof(float));
  GroupAllocAdd(&held, g.frame_bytes / 16);
  GroupAllocAdd(&out, g.frame_bytes);
  void *block = GroupAllocMake(sizeof(ZuvoAudioDecoder));
  if (!block) return nullptr;
  ZuvoAudioDecoder *d = static_cast<ZuvoAudioDecoder *>(block);
  std::memset(d, 0, sizeof(*d));
  d->transform_length = e;
  // Computed in long double and rounded once; for e = 2048 it is about 0.0442.
  d->output_scale = float(2.0L / std::sqrt((long double)e));
  d->frame_bytes = g.frame_bytes;
  d->held_bytes = g.frame_bytes / 16;
  d->transforms = g.transforms;
  d->output = static_cast<int16_t *>(out);
  d->first_frame = 1;
  d->band_count = g.bands;
  d->band_starts = static_cast<uint32_t *>(starts);
  d->fft_ip = static_cast<int *>(ip);
  d->fft_w = static_cast<float *>(w);
  d->held = static_cast<int16_t *>(held);
  d->variant_flags = dct ? 1u : 0u;
  // The integer work area starts zeroed before the first transform call.
  std::memset(d->fft_ip, 0, ip_count * sizeof(int));
  ZuvoAudioDecoderReset(d);
  for (uint32_t b = 0; b < g.bands; b++) {
    uint32_t s = BandStart(g, b);
    // A band that would start at bin 0 starts at bin 1 instead, leaving bin 0 (coefficients 0 and
    // 1) to the two plain floats.
    d->band_starts[b] = s == 0 ? 1 : s;
  }
  // Closing entry: e / 2 bins cover all e coefficients.
  d->band_starts[g.bands] = e / 2;
  return d;
}

extern "C" void ZuvoAudioDecoderReset(ZuvoAudioDecoder *d) {
  d->first_frame = 1;
  std::memset(d->held, 0, d->held_bytes);
  std::memset(d->output, 0, d->frame_bytes);
}

extern "C" int32_t ZuvoReadSoundCoefficients(const ZuvoAudioDecoder *dec, const uint8_t *frame, uint32_t avail,
                                             float *coefficients) {
  // A null frame reads as empty, so every word is zero and the frame is reported damaged.
  if (!frame) avail = 0;
  BitReader br;
  br.init(frame, avail);
  uint32_t bad = 0;
  // The DCT variant carries two leading bits, which are skipped.
  if (dec->variant_flags & 1u) br.get(2);
  const uint32_t e = dec->transform_length;
  for (uint32_t t = 0; t < dec->transforms; t++) read_coefficients(br, dec, coefficients + t * e, bad);
  // Example: with avail 10, reading 90 bits exceeds 80, so the frame is damaged; reading 70 bits
  // returns 12 bytes, three whole words.
  if (br.consumed() > uint64_t(avail) * 8) bad = 1;
  return bad ? ZUVO_SOUND_DAMAGED : int32_t(used_bytes(br.consumed()));
}

extern "C" int32_t ZuvoAudioDecodeBlock(ZuvoAudioDecoder *dec, const uint8_t *frame, uint32_t avail) {
  if (!dec) return ZUVO_SOUND_BAD_CALL;
  const uint32_t e = dec->transform_length;
  const bool dct = dec->variant_flags & 1u;
  // Holds all T transforms back to back, transform t at offset t x e; the coefficients are
  // transformed in place.
  float buf[kMaxTransform];
  int32_t r = ZuvoReadSoundCoefficients(dec, frame, avail, buf);
  for (uint32_t t = 0; t < dec->transforms; t++) {
    float *c = buf + t * e;
    if (dct)
      RealDCT(int(e), 1, c, dec->fft_ip, dec->fft_w);
    else
      RealFFT(int(e), -1, c, dec->fft_ip, dec->fft_w);
  }
  // Conversion runs even when r reports damage, so the output holds the frame with the missing
  // bits as zero.
  if (dec->transforms == 2)
    ZuvoFloatToPcm16Stereo(buf, buf + e, e, dec->output_scale, dec->output);
  else
    ZuvoFloatToPcm16(buf, e, dec->output_scale, dec->output);
  return r;
}

extern "C" int32_t ZuvoAudioDecodePacket(ZuvoAudioDecoder *dec, const uint8_t *frame, uint32_t avail,
                                         const int16_t **samples, uint32_t *use_bytes, uint32_t *taken) {
  if (!dec || !samples || !use_bytes || !taken) return ZUVO_SOUND_BAD_CALL;
  int32_t r = ZuvoAudioDecodeBlock(dec, frame, avail);
  // S is the count of 16-bit values per frame across all channels, and F the cross-fade length.
  const uint32_t S = dec->frame_bytes / 2;
  const uint32_t F = S / 16;
  int16_t *out = dec->output;
  // The first frame after open or reset is not faded, because there is no earlier tail.
  if (dec->first_frame) {
    dec->first_frame = 0;
  } else {
    // S ranges from 512 to 4096 and is a power of two, so F is one too and the loop below leaves
    // shift at exactly log2 F.
    uint32_t shift = 0;
    while ((1u << shift) < F) shift++;
    for (uint32_t i = 0; i < F; i++) {
      // The weights F - i and i sum to F, so after the shift each sample blends linearly from the
      // held tail into the new frame. Example: N = 1024 mono gives S = 1024, F = 64 and shift 6;
      // at i = 16 the result is 3/4 held plus 1/4 new.
      int32_t v = int32_t(dec->held[i]) * int32_t(F - i) + int32_t(out[i]) * int32_t(i);
      out[i] = int16_t(v >> shift); /* arithmetic shift: floor division by F */
    }
  }
  // The last F samples are kept for the next frame's fade, and use_bytes leaves them out of this
  // frame's output.
  std::memcpy(dec->held, out + (S - F), F * sizeof(int16_t));
  *samples = out;
  *use_bytes = dec->frame_bytes - dec->held_bytes;
  // On damage the frame consumes everything left, so the caller does not go on reading inside
  // damaged data.
  if (r < 0) {
    *taken = avail;
    return ZUVO_SOUND_DAMAGED;
  }
  *taken = uint32_t(r) < avail ? uint32_t(r) : avail;
  return ZUVO_SOUND_OK;
}

extern "C" uint32_t ZuvoSoundFormatWord(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t dct_variant) {
  if (rate == 0 || rate > 0xFFFFu || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
  // The rate sits in the low 16 bits; bit 28 marks the DCT variant, otherwise bit 31 marks the DFT
  // variant; bit 29 means stereo and bit 30 means 16 bits. Example: 22050 Hz stereo 16-bit DCT
  // gives 0x70005622.
  uint32_t word = rate;
  word |= dct_variant ? 0x10000000u : 0x80000000u;
  if (channels == 2) word |= 0x20000000u;
  if (bits == 16) word |= 0x40000000u;
  return word;
}

extern "C" ZuvoAudioDecoder *ZuvoSoundDecoderOpenTrack(uint32_t format_word) {
  const uint32_t dct_bit = 0x10000000u, dft_bit = 0x80000000u;
  if (!(format_word & (dct_bit | dft_bit))) return nullptr;
  // A word with both variant bits set opens the DFT variant. The sample-size bit is not read here,
  // since the decoder always produces 16-bit samples.
  uint32_t dct = (format_word & dct_bit) && !(format_word & dft_bit) ? ZUVO_SOUND_DCT_VARIANT : 0u;
  return ZuvoAudioDecoderOpen(format_word & 0xFFFFu, format_word & 0x20000000u ? 2 : 1, dct);
}

extern "C" int32_t ZuvoSoundDecodeFrames(ZuvoAudioDecoder *dec, const uint8_t *frames, uint32_t avail,
                                         uint32_t decoded, void *out, uint32_t out_capacity, uint32_t out_bits,
                                         uint32_t *written) {
  if (written) *written = 0;
  if (!dec || (!frames && avail) || (!out && out_capacity) || !written || (out_bits != 8 && out_bits != 16))
    return ZUVO_SOUND_BAD_CALL;
  uint8_t *dst = static_cast<uint8_t *>(out);
  uint32_t room = out_capacity;
  uint32_t left = decoded;
  int32_t result = ZUVO_SOUND_OK;
  /* Frames are decoded until the decoded count is reached, also once the output is full, so
   * that the decoder's cross-fade state follows the packet as a whole. */
  while (left > 0) {
    if (avail == 0) { /* frames ran out before the decoded count */
      result = ZUVO_SOUND_DAMAGED;
      break;
    }
    const int16_t *samples;
    uint32_t use, taken;
    int32_t r = ZuvoAudioDecodePacket(dec, frames, avail, &samples, &use, &taken);
    // The last frame is cut to what is left of the decoded count. Example: N = 1024 mono gives
    // 1920 usable bytes per frame, so a count of 5000 takes 1920, 1920 and 1160.
    if (use > left) use = left;
    if (out_bits == 16) {
      uint32_t n = use < room ? use : room;
      std::memcpy(dst, samples, n);
      dst += n;
      room -= n;
    } else {
      // 8-bit output writes one byte per sample, byte 2i + 1 plus 128, so it fills half as many
      // bytes.
      const uint8_t *bytes = reinterpret_cast<const uint8_t *>(samples);
      uint32_t n = use / 2 < room ? use / 2 : room;
      for (uint32_t i = 0; i < n; i++) *dst++ = uint8_t(bytes[2 * i + 1] + 128u);
      room -= n;
    }
    left -= use;
    frames += taken;
    avail -= taken;
    // The damaged frame's output was still used above; decoding stops after it.
    if (r < 0) {
      result = ZUVO_SOUND_DAMAGED;
      break;
    }
  }
  if (left > 0) { /* silence for what a damaged packet did not deliver */
    // left counts 16-bit bytes, so 8-bit output needs half as many; 128 is silence for unsigned
    // samples.
    uint32_t n = out_bits == 16 ? left : left / 2;
    if (n > room) n = room;
    std::memset(dst, out_bits == 16 ? 0 : 128, n);
    room -= n;
  }
  *written = out_capacity - room;
  return result;
}

extern "C" int32_t ZuvoSoundDecodeTrackPacket(ZuvoAudioDecoder *dec, const uint8_t *packet, uint32_t packet_bytes,
                                              void *out, uint32_t out_capacity, uint32_t out_bits,
                                              uint32_t *written) {
  if (written) *written = 0;
  if (!dec || !packet || !out || !written || packet_bytes < 4 || (out_bits != 8 && out_bits != 16))
    return ZUVO_SOUND_BAD_CALL;
  // D is read byte by byte as little-endian, so the packet needs no particular alignment.
  uint32_t D = uint32_t(packet[0]) | uint32_t(packet[1]) << 8 | uint32_t(packet[2]) << 16 |
               uint32_t(packet[3]) << 24;
  uint32_t out_total = out_bits == 16 ? D : D / 2;
  // The expected size is checked against out_capacity before decoding, and only that size is
  // passed on as the capacity, so at most D bytes' worth is written.
  if (out_total > out_capacity) return ZUVO_SOUND_BAD_CALL;
  return ZuvoSoundDecodeFrames(dec, packet + 4, packet_bytes - 4, D, out, out_total, out_bits, written);
}

// Releases the single allocation made at open, its tables and buffers included.
extern "C" void ZuvoSoundDecoderClose(ZuvoAudioDecoder *dec) { utilfree(dec); }
