/* Sound encoder: the tables that a track's rate, channels and variant fix (the spreading
 * normalisation, the hearing threshold of every coefficient and the least one of every band)
 * and the hearing floor powers of each level.  They are made once for the process and the
 * encoders of a kind point at them, instead of working out a power and an exponential per
 * coefficient at every open and a power per coefficient at every level an encoder first codes
 * at, and writing them into memory of their own. */
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "compressor/zuvo_soundenc_internal.h"
#include "decoder/zuvo_sound_tables.h"

using namespace zuvo_sound;

namespace {

void make_spreading_norm(uint32_t B, float *norm) {
  for (uint32_t j = 0; j < B; j++) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < B; i++) sum += ZuvoSpreading(int(j) - int(i));
    norm[j] = 1.0f / sum;
  }
}

/* Threshold in dB of coefficient k, from the frequency it stands for (per channel for the DFT
 * variant, whose spectrum holds the interleaved channels). */
void make_hearing_threshold(const Geometry &g, bool dct, uint32_t channels, float *threshold) {
  const double fscale = dct ? 1.0 : 1.0 / channels;
  for (uint32_t k = 0; k < g.e; k++) {
    double f = double(uint32_t(k * g.half_rate / g.e)) * 0.001 * fscale;
    double t = k == 0 || f == 0.0 ? HUGE_VAL
                                  : 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) +
                                        0.001 * f * f * f * f;
    threshold[k] = float(t);
  }
}

void make_band_minima(const Geometry &g, const uint32_t *starts, const float *threshold, float *minima) {
  for (uint32_t b = 0; b < g.bands; b++) {
    float mn = 1000.0f;
    for (uint32_t k = 2 * starts[b]; k < 2 * starts[b + 1]; k++)
      if (threshold[k] < mn) mn = threshold[k];
    minima[b] = mn;
  }
}

void make_floor_powers(const float *threshold, uint32_t e, uint32_t level, double *floor) {
  const double m = ZuvoSoundMaskingOffset(level);
  for (uint32_t k = 0; k < e; k++) floor[k] = std::pow(10.0, (m + threshold[k]) / 10.0);
}

/* The tables of one rate, channel count and variant; floors of a level are made when an
 * encoder first codes at it. */
struct Tables {
  uint32_t rate, channels;
  bool dct;
  std::vector<float> norm, threshold, minima;
  std::vector<double> floor[100];
};

/* Enough for the tracks of any one movie and the sound files of a batch; an encoder of a
 * further kind makes its own tables. */
constexpr size_t kMostKinds = 16;

std::mutex lock;
std::vector<std::unique_ptr<Tables>> kinds;

/* The tables of the kind (whose band starts are given), made when new; null when the process
 * holds the most it keeps.  Called with the lock held. */
Tables *kind_tables(const Geometry &g, const uint32_t *starts, uint32_t rate, uint32_t channels, bool dct) {
  for (const auto &t : kinds)
    if (t->rate == rate && t->channels == channels && t->dct == dct) return t.get();
  if (kinds.size() == kMostKinds) return nullptr;
  auto t = std::make_unique<Tables>();
  t->rate = rate;
  t->channels = channels;
  t->dct = dct;
  t->norm.resize(g.bands);
  t->threshold.resize(g.e);
  t->minima.resize(g.bands);
  make_spreading_norm(g.bands, t->norm.data());
  make_hearing_threshold(g, dct, channels, t->threshold.data());
  make_band_minima(g, starts, t->threshold.data(), t->minima.data());
  kinds.push_back(std::move(t));
  return kinds.back().get();
}

/* The kept tables that the encoder points at; null for an encoder with tables of its own. */
Tables *tables_of(const ZuvoSoundEncoder *enc) {
  for (const auto &t : kinds)
    if (t->threshold.data() == enc->hearing_threshold) return t.get();
  return nullptr;
}

}  // namespace

void ZuvoSoundSetTables(ZuvoSoundEncoder *enc, const Geometry &g, uint32_t rate, uint32_t channels, bool dct) {
  for (uint32_t b = 0; b <= g.bands; b++) enc->band_starts[b] = BandStart(g, b);
  std::lock_guard<std::mutex> hold(lock);
  if (Tables *t = kind_tables(g, enc->band_starts, rate, channels, dct)) {
    enc->spreading_norm = t->norm.data();
    enc->hearing_threshold = t->threshold.data();
    enc->band_hearing_min = t->minima.data();
    return;
  }
  make_spreading_norm(g.bands, enc->spreading_norm);
  make_hearing_threshold(g, dct, channels, enc->hearing_threshold);
  make_band_minima(g, enc->band_starts, enc->hearing_threshold, enc->band_hearing_min);
}

void ZuvoSoundSetFloorPowers(ZuvoSoundEncoder *enc, uint32_t level) {
  level %= 100;
  const uint32_t e = enc->transform_length;
  std::lock_guard<std::mutex> hold(lock);
  Tables *t = tables_of(enc);
  if (!t) {
    make_floor_powers(enc->hearing_threshold, e, level, enc->floor_power);
    return;
  }
  std::vector<double> &floor = t->floor[level];
  if (floor.empty()) {
    floor.resize(e);
    make_floor_powers(t->threshold.data(), e, level, floor.data());
  }
  enc->floor_power = floor.data();
}
