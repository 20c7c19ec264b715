/* Sound encoder: opening, the per-frame driver and the packet accounting. */
#include <cmath>
#include <cstring>

#include "compressor/zuvo_soundenc.h"
#include "compressor/zuvo_soundenc_internal.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_fft.h"
#include "decoder/zuvo_sound_tables.h"

using namespace zuvo_sound;

namespace {

/* S(d) for d = -3 .. 7. */
constexpr float kSpread[11] = {3.8e-6f,  0.0010497f, 0.13477f, 1.0f,   0.07875f, 0.0146941f,
                               0.0052495f, 0.0005273f, 5.07e-5f, 4.8e-6f, 4.0e-7f};

}  // namespace

// Shifting d by 3 maps d = -3 to index 0; any d outside -3 .. 7 spreads nothing.
float ZuvoSpreading(int d) { return d < -3 || d > 7 ? 0.0f : kSpread[d + 3]; }

extern "C" float ZuvoSoundMaskingOffset(uint32_t level) {
  // The level is taken modulo 100. Levels up to 4 rise 9 per step, for example 3 gives 27. Above 4
  // the offset climbs from 36 toward 96 at level 99, and both pieces give 36 at level 4.
  level %= 100;
  if (level <= 4) return 9.0f * float(level);
  return 36.0f + float(level - 4) * 60.0f / 95.0f;
}

extern "C" ZuvoSoundEncoder *ZuvoSoundEncoderOpen(uint32_t rate, uint32_t channels, uint32_t dct_variant) {
  Geometry g;
  bool dct = dct_variant != 0;
  if (!MakeGeometry(rate, channels, dct, g)) return nullptr;
  const uint32_t e = g.e, B = g.bands, T = g.transforms;
  // For example e = 512 gives 2 + round(sqrt(256)) + 1 = 19 entries.
  const uint32_t ip_count = 2 + uint32_t(std::lround(std::sqrt(double(e / 2)))) + 1;
  void *input, *output, *starts, *norm, *dip, *fip, *dw, *fw, *hist, *thr, *hmin, *floor;
  // Each GroupAllocAdd records a request. The pointers are used only after GroupAllocMake below
  // has returned a non-null block.
  GroupAllocAdd(&input, g.frame_bytes);
  // The output gets 1.5 frames, the same capacity that ZuvoSoundEncodeFrame gives its bit writer.
  GroupAllocAdd(&output, g.frame_bytes + g.frame_bytes / 2);
  GroupAllocAdd(&starts, (B + 1) * sizeof(uint32_t));
  GroupAllocAdd(&norm, B * sizeof(float));
  GroupAllocAdd(&dip, ip_count * sizeof(int));
  GroupAllocAdd(&fip, ip_count * sizeof(int));
  GroupAllocAdd(&dw, 5 * e / 4 * sizeof(float));
  GroupAllocAdd(&fw, e / 2 * sizeof(float));
  GroupAllocAdd(&hist, T * 4 * (e / 2) * sizeof(float));
  GroupAllocAdd(&thr, e * sizeof(float));
  GroupAllocAdd(&hmin, B * sizeof(float));
  GroupAllocAdd(&floor, e * sizeof(double));
  void *block = GroupAllocMake(sizeof(ZuvoSoundEncoder));
  if (!block) return nullptr;
  ZuvoSoundEncoder *s = static_cast<ZuvoSoundEncoder *>(block);
  // Zeroing the encoder starts bytes_taken, bytes_reported and the other unset fields at 0.
  std::memset(s, 0, sizeof(*s));
  s->transform_length = e;
  s->frame_bytes = g.frame_bytes;
  // The overlap carried between packets is one sixteenth of a frame.
  s->overlap_bytes = g.frame_bytes / 16;
  s->transforms = T;
  s->variant_flags = dct ? 1u : 0u;
  s->transform_scale = float(1.0 / std::sqrt(double(e)));
  s->base_offset = dct ? 12.0f : 12.0f * float(channels);
  s->input = static_cast<int16_t *>(input);
  s->output = static_cast<uint8_t *>(output);
  s->first_frame = 1;
  s->band_count = B;
  s->band_starts = static_cast<uint32_t *>(starts);
  s->spreading_norm = static_cast<float *>(norm);
  s->dct_ip = static_cast<int *>(dip);
  s->fft_ip = static_cast<int *>(fip);
  s->dct_w = static_cast<float *>(dw);
  s->fft_w = static_cast<float *>(fw);
  s->history = static_cast<float *>(hist);
  s->hearing_threshold = static_cast<float *>(thr);
  s->band_hearing_min = static_cast<float *>(hmin);
  s->floor_power = static_cast<double *>(floor);
  // No level modulo 100 equals 100, so the first set_floor_powers call always computes the floor.
  s->floor_level = 100;
  std::memset(s->input, 0, g.frame_bytes);
  std::memset(s->dct_ip, 0, ip_count * sizeof(int));
  std::memset(s->fft_ip, 0, ip_count * sizeof(int));
  std::memset(s->history, 0, size_t(T) * 4 * (e / 2) * sizeof(float));
  ZuvoSoundSetTables(s, g, rate, channels, dct);
  return s;
}

namespace {

/* Transform t's samples as floats; a short input repeats its last sample. */
void load(const ZuvoSoundEncoder *enc, uint32_t n, uint32_t t, float *x) {
  const uint32_t e = enc->transform_length, T = enc->transforms;
  // n counts bytes of 16-bit samples interleaved T ways. For example n = 4096 with T = 2 gives
  // 1024 samples for transform t, capped at e.
  uint32_t k = (n / 2) / T;
  if (k > e) k = e;
  float last = 0.0f;
  for (uint32_t i = 0; i < k; i++) x[i] = last = float(enc->input[i * T + t]);
  // With no samples, last stays 0 and the transform is all zeros.
  for (uint32_t i = k; i < e; i++) x[i] = last;
}

void scale(float *x, uint32_t e, float s) {
  for (uint32_t i = 0; i < e; i++) x[i] *= s;
}

/* The hearing floor of every coefficient at the level, kept until the level changes. */
void set_floor_powers(ZuvoSoundEncoder *enc, uint32_t level) {
  // Compared modulo 100 because the masking offset reduces the level the same way.
  if (enc->floor_level == level % 100) return;
  ZuvoSoundSetFloorPowers(enc, level);
  enc->floor_level = level % 100;
}

/* Codes the frame from the input buffer into the output buffer; returns the coded size. */
uint32_t ZuvoSoundEncodeFrame(ZuvoSoundEncoder *enc, uint32_t level, uint32_t n) {
  const uint32_t e = enc->transform_length, T = enc->transforms, B = enc->band_count;
  const bool dct = enc->variant_flags & 1u;
  const float m = ZuvoSoundMaskingOffset(level);
  set_floor_powers(enc, level);
  float x[kMaxTransform], a[kMaxTransform];
  float allowed[kMaxBands];
  uint32_t q[kMaxBands];
  ZuvoSoundBitWriter bw;
  bw.init(enc->output, enc->frame_bytes + enc->frame_bytes / 2);
  // DCT-variant frames begin with two zero bits.
  if (dct) bw.put(0, 2);
  for (uint32_t t = 0; t < T; t++) {
    // This faded copy feeds only the masking model, band steps and hearing floor. The coefficients
    // that get coded come from the unfaded reload of x below.
    load(enc, n, t, a);
    ZuvoEdgeFade(a, e);
    RealFFT(int(e), 1, a, enc->fft_ip, enc->fft_w);
    scale(a, e, enc->transform_scale);
    ZuvoMaskingModel(enc, a, enc->history + size_t(t) * 4 * (e / 2), m, allowed);
    ZuvoChooseBandSteps(enc, a, allowed, q);
    ZuvoHearingFloor(enc, m, q);
    load(enc, n, t, x);
    if (dct) {
      RealDCT(int(e), -1, x, enc->dct_ip, enc->dct_w);
      x[0] *= 0.5f;
    } else {
      RealFFT(int(e), 1, x, enc->fft_ip, enc->fft_w);
    }
    scale(x, e, enc->transform_scale);
    // Coefficients 0 and 1 are stored as packed floats ahead of each band's 8-bit step and the
    // coded coefficients.
    bw.put(ZuvoPackFloat29(x[0]), kFloatBits);
    bw.put(ZuvoPackFloat29(x[1]), kFloatBits);
    for (uint32_t b = 0; b < B; b++) bw.put(q[b], 8);
    ZuvoCodeCoefficients(enc, x, q, bw);
  }
  return bw.finish();
}

}  // namespace

extern "C" int32_t ZuvoSoundEncodePacket(ZuvoSoundEncoder *enc, uint32_t level, uint32_t bytes, const uint8_t **coded,
                                         uint32_t *coded_bytes, uint32_t *decoded_bytes) {
  if (!enc || !coded || !coded_bytes || !decoded_bytes) return -1;
  // The first packet takes a whole frame. Later ones take a frame less the overlap, because the
  // overlap is carried over from the previous input.
  uint32_t wanted = enc->first_frame ? enc->frame_bytes : enc->frame_bytes - enc->overlap_bytes;
  if (bytes > wanted) bytes = wanted;
  enc->bytes_taken += bytes;
  uint32_t n = bytes;
  if (enc->first_frame)
    enc->first_frame = 0;
  else
    n += enc->overlap_bytes;
  *coded_bytes = ZuvoSoundEncodeFrame(enc, level, n);
  *coded = enc->output;
  // Moves the last overlap_bytes of the frame to the front of the input, where the next frame's n
  // counts them.
  std::memmove(enc->input, reinterpret_cast<uint8_t *>(enc->input) + (enc->frame_bytes - enc->overlap_bytes),
               enc->overlap_bytes);
  uint32_t d = enc->frame_bytes - enc->overlap_bytes;
  uint32_t left = enc->bytes_taken - enc->bytes_reported;
  // At most a frame less the overlap is reported per packet, never more than taken but unreported.
  // With frame 4096 and overlap 256, the first packet takes 4096 and reports 3840, and the second
  // takes 7936 in all with 7680 reported, so reports lag by the overlap.
  if (left < d) d = left;
  enc->bytes_reported += d;
  *decoded_bytes = d;
  return 0;
}
