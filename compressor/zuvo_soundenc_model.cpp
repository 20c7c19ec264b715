/* Sound encoder: edge fade, masking model, band steps and the hearing floor. */
#include <algorithm>
#include <cmath>

#include "compressor/zuvo_soundenc_internal.h"
#include "decoder/zuvo_sound_tables.h"

using namespace zuvo_sound;

namespace {

/* Bin power and phase of bins 0 .. e/2 - 1. */
void ZuvoBinPowerPhase(const float *c, uint32_t bins, float *power, float *phase) {
  power[0] = 1.0f;
  phase[0] = 0.0f;
  for (uint32_t j = 1; j < bins; j++) {
    float re = c[2 * j], im = c[2 * j + 1];
    float p = re * re + im * im;
    if (p <= 0.0005f) {
      power[j] = 0.0005f;
      phase[j] = 0.0f;
    } else {
      power[j] = p;
      phase[j] = std::atan2(-im, re);
    }
  }
}

/* Tonality of band b from the frame-to-frame predictability of its bins; shifts the history
 * of those bins. */
float ZuvoBandTonality(const uint32_t *E, uint32_t b, const float *power, const float *phase, float *history,
                       uint32_t bins) {
  float *last_mag = history, *last_phase = history + bins, *mag2 = history + 2 * bins,
        *phase2 = history + 3 * bins;
  double sum_r = 0.0, sum_rt = 0.0;
  for (uint32_t j = E[b]; j < E[b + 1]; j++) {
    float r = std::sqrt(power[j]);
    float pm = 2.0f * last_mag[j] - mag2[j];
    float pp = 2.0f * last_phase[j] - phase2[j];
    mag2[j] = last_mag[j];
    phase2[j] = last_phase[j];
    last_mag[j] = r;
    last_phase[j] = phase[j];
    float u;
    if (r + std::fabs(pm) < 2.5f) {
      u = 0.5f;
    } else {
      float dm = pm - r, dp = pp - phase[j];
      u = std::sqrt(dm * dm + dp * dp) / (r + std::fabs(pm));
      /* held within 0.05 (a pure tone, tonality 1) .. 0.5 (noise, tonality 0) */
      u = std::clamp(u, 0.05f, 0.5f);
    }
    float tb = -0.43f * std::log(u) - 0.29f;
    sum_r += r;
    sum_rt += double(r) * tb;
  }
  uint32_t count = E[b + 1] - E[b];
  if (sum_r < 2.5 * count || sum_r == 0.0) return 0.0f;
  return float(sum_rt / sum_r);
}

void ZuvoSpreadBands(const float *in, uint32_t B, float *out) {
  for (uint32_t j = 0; j < B; j++) {
    double s = 0.0;
    for (uint32_t i = 0; i < B; i++) s += double(ZuvoSpreading(int(j) - int(i))) * in[i];
    out[j] = float(s);
  }
}

}  // namespace

void ZuvoEdgeFade(float *x, uint32_t e) {
  const uint32_t v = e / 32;
  for (uint32_t i = 0; i < v; i++) {
    float c = float(i) / float(v);
    float g = 3.0f * c * c - 2.0f * c * c * c;
    float y = x[i] * g;
    x[i] = std::fabs(y) <= 0.001f ? 0.0f : y;
    float c2 = float(v - i) / float(v);
    float g2 = 3.0f * c2 * c2 - 2.0f * c2 * c2 * c2;
    float z = x[e - v + i] * g2;
    x[e - v + i] = std::fabs(z) <= 0.001f ? 0.0f : z;
  }
}

void ZuvoMaskingModel(ZuvoSoundEncoder *enc, float *c, float *history, float m, float *allowed) {
  const uint32_t e = enc->transform_length, B = enc->band_count, bins = e / 2;
  const uint32_t *E = enc->band_starts;
  float power[kMaxTransform / 2], phase[kMaxTransform / 2];
  float energy[kMaxBands], tonal[kMaxBands], se[kMaxBands], st[kMaxBands];
  c[0] = 1.0f;
  c[1] = 0.0f;
  ZuvoBinPowerPhase(c, bins, power, phase);
  for (uint32_t b = 0; b < B; b++) {
    double s = 0.0;
    for (uint32_t j = E[b]; j < E[b + 1]; j++) s += power[j];
    energy[b] = float(s);
    /* tonal energy: the band's power weighted by its tonality */
    tonal[b] = float(s * ZuvoBandTonality(E, b, power, phase, history, bins));
  }
  ZuvoSpreadBands(energy, B, se);
  ZuvoSpreadBands(tonal, B, st);
  const float mask_cut = m / 4.0f < 12.0f ? m / 4.0f : 12.0f;
  for (uint32_t j = 0; j < B; j++) {
    float t = 0.0f;
    if (se[j] > 0.0005f) {
      t = st[j] / se[j];
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    }
    float smr = float(enc->base_offset + t * (float(j) + 14.5f) + (1.0f - t) * 5.5f - mask_cut);
    double level = 10.0 * std::log10(double(se[j] > 0.0f ? se[j] : 1e-30f));
    double a = level < smr ? 0.0 : std::pow(10.0, (level - smr) / 10.0);
    allowed[j] = float(a * enc->spreading_norm[j]);
  }
}

namespace {

inline double round_limited(double v) {
  double r = std::round(v); /* halves away from zero */
  return r > 32767.0 ? 32767.0 : r < -32767.0 ? -32767.0 : r;
}

/* The squared error of coefficients from..to-1 at a step; once past the allowed noise, the
 * rest is not added (the sum only grows).  Where every coefficient rounds to 0 (the largest
 * one does), each error is the coefficient itself: the error is the band's power, the same
 * sum in the same order. */
double band_error(const float *c, uint32_t from, uint32_t to, float step, float largest, double power,
                  double allowed) {
  float inverse = 1.0f / step;
  if (largest * inverse < 0.5f) return power;
  double err = 0.0;
  for (uint32_t k = from; k < to && !(err > allowed); k++) {
    double d = round_limited(double(c[k] * inverse)) * step - c[k];
    err += d * d;
  }
  return err;
}

}  // namespace

void ZuvoChooseBandSteps(const ZuvoSoundEncoder *enc, const float *c, const float *allowed, uint32_t *q) {
  const uint32_t B = enc->band_count;
  const uint32_t *E = enc->band_starts;
  const float *steps = Steps();
  for (uint32_t b = 0; b < B; b++) {
    const uint32_t from = 2 * E[b], to = 2 * E[b + 1];
    float largest = 0.0f;
    double power = 0.0;
    for (uint32_t k = from; k < to; k++) {
      largest = std::max(largest, std::fabs(c[k]));
      power += double(c[k]) * c[k];
    }
    uint32_t low = 0, high = 256, a = 128, best = 0;
    double worst = 0.0;
    for (;;) {
      double err = band_error(c, from, to, steps[a], largest, power, allowed[b]);
      if (err <= allowed[b]) {
        low = a;
        if (err >= worst) {
          best = a;
          worst = err;
        }
      } else {
        high = a;
      }
      uint32_t h = (low + high) / 2;
      if (h == a) break;
      a = h;
    }
    q[b] = best;
  }
}

void ZuvoHearingFloor(const ZuvoSoundEncoder *enc, float m, uint32_t *q) {
  for (uint32_t b = 0; b < enc->band_count; b++) {
    if (q[b] >= 255) continue;
    float x = m / 2.0f + enc->band_hearing_min[b];
    if (x > 0.664f * float(q[b])) {
      double v = std::nearbyint((double(x) + 0.3319) * 1.5060241);
      q[b] = v > 255.0 ? 255u : v < 0.0 ? 0u : uint32_t(v);
    }
  }
}
