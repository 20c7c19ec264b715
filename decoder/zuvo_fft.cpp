#include "decoder/zuvo_fft.h"

#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_fft_dsp.h"
#include "decoder/zuvo_fft_steps.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

/* Tables.  The twiddle table (ip[0] = t floats) holds t / 2 complex values e^(2 pi i k / M),
 * k = 0 .. M/4 - 1, for the complex length M = 2t; a shorter complex length m reads it with
 * the stride M / m.  The cosine table (ip[1] = c floats) holds a quarter wave,
 * cos(pi k / (2c)) for k = 0 .. c - 1; sines come from the same table read backwards. */

namespace {

bool valid_length(int n, int max) { return n >= 4 && n <= max && (n & (n - 1)) == 0; }

/* Tables made once per length for the whole process, on the first call from any thread that
 * needs them: opening a decoder or an encoder copies them instead of working out a sine and a
 * cosine per entry again. */
template <class T>
struct Shared {
  std::once_flag made;
  std::vector<T> values;
};

constexpr int kLengths = 20; /* table lengths 1, 2, 4, .. ZUVO_FFT_MAX / 2 */

int log2_of(int n) {
  int k = 0;
  while ((1 << k) < n) k++;
  return k;
}

/* The table of `count` entries among tables, made by make(count, values) on first use. */
template <class T, class Make>
const std::vector<T> &shared_table(Shared<T> (&tables)[kLengths], int count, Make make) {
  Shared<T> &t = tables[log2_of(count)];
  std::call_once(t.made, [&] { make(count, t.values); });
  return t.values;
}

void make_twiddles(int t, std::vector<float> &w) {
  w.assign(size_t(t), 0.0f);
  int M = 2 * t;
  for (int k = 0; k < t / 2; k++) {
    double a = 2.0 * M_PI * k / M;
    w[2 * k] = float(std::cos(a));
    w[2 * k + 1] = float(std::sin(a));
  }
  if (t == 1) w[0] = 1.0f;
}

void make_cosines(int c, std::vector<float> &tab) {
  tab.resize(size_t(c));
  for (int k = 0; k < c; k++) tab[k] = float(std::cos(M_PI * k / (2.0 * c)));
}

void copy_into(const std::vector<float> &table, float *out) {
  std::memcpy(out, table.data(), table.size() * sizeof(float));
}

void ensure_tables(int n, int cos_needed, int *ip, float *w) {
  static Shared<float> twiddles[kLengths], cosines[kLengths];
  if (n > 4 * ip[0]) {
    ip[0] = n / 4;
    copy_into(shared_table(twiddles, ip[0], make_twiddles), w);
    ip[1] = 1;
    w[ip[0]] = 1.0f;
  }
  if (cos_needed > ip[1]) {
    ip[1] = cos_needed;
    copy_into(shared_table(cosines, ip[1], make_cosines), w + ip[0]);
  }
}

/* One radix-2 stage of butterflies over blocks of len points: point j of the block's second
 * half is turned by W_len^j, j < len / 2.  The first quarter reads the table directly, the
 * second the same entries turned by a quarter wave. */
template <bool Inverse>
void stage_portable(int m, int len, float *a, const float *tw, int M) {
  const int half = len / 2, q = len / 4, stride = 2 * (M / len);
  for (int b = 0; b < m; b += len) {
    float *p = a + 2 * b, *r = p + 2 * half;
    const float *t = tw;
    for (int j = 0; j < q; j++, t += stride) {
      float wr = t[0], wi = Inverse ? -t[1] : t[1];
      float xr = r[2 * j] * wr - r[2 * j + 1] * wi;
      float xi = r[2 * j] * wi + r[2 * j + 1] * wr;
      r[2 * j] = p[2 * j] - xr;
      r[2 * j + 1] = p[2 * j + 1] - xi;
      p[2 * j] += xr;
      p[2 * j + 1] += xi;
    }
    t = tw;
    for (int j = q; j < half; j++, t += stride) { /* e^(i(x + pi/2)) = i e^(ix) */
      float wr = -t[1], wi = Inverse ? -t[0] : t[0];
      float xr = r[2 * j] * wr - r[2 * j + 1] * wi;
      float xi = r[2 * j] * wi + r[2 * j + 1] * wr;
      r[2 * j] = p[2 * j] - xr;
      r[2 * j + 1] = p[2 * j + 1] - xi;
      p[2 * j] += xr;
      p[2 * j + 1] += xi;
    }
  }
}

void portable_stage(int m, int len, float *a, const float *tw, int M, int inverse) {
  if (inverse)
    stage_portable<true>(m, len, a, tw, M);
  else
    stage_portable<false>(m, len, a, tw, M);
}

/* Lengths 2 and 4 without multiplications, in one pass over each group of four points. */
template <bool Inverse>
void first_stages_portable(int m, float *a) {
  for (int i = 0; i < 2 * m; i += 8) {
    float x0 = a[i], y0 = a[i + 1], x1 = a[i + 2], y1 = a[i + 3];
    float x2 = a[i + 4], y2 = a[i + 5], x3 = a[i + 6], y3 = a[i + 7];
    /* length 2: points 0, 1 and points 2, 3 */
    float r0 = x0 + x1, i0 = y0 + y1, r1 = x0 - x1, i1 = y0 - y1;
    float r2 = x2 + x3, i2 = y2 + y3, r3 = x2 - x3, i3 = y2 - y3;
    /* length 4, with the twiddle +i (forward) or -i (inverse) on point 3 */
    float tr = Inverse ? i3 : -i3, ti = Inverse ? -r3 : r3;
    a[i] = r0 + r2;
    a[i + 1] = i0 + i2;
    a[i + 2] = r1 + tr;
    a[i + 3] = i1 + ti;
    a[i + 4] = r0 - r2;
    a[i + 5] = i0 - i2;
    a[i + 6] = r1 - tr;
    a[i + 7] = i1 - ti;
  }
}

void portable_first_stages(int m, float *a, int inverse) {
  if (inverse)
    first_stages_portable<true>(m, a);
  else
    first_stages_portable<false>(m, a);
}

/* The point pairs (i, j), i < j, that the bit-reversal permutation of m points swaps. */
struct SwapPair {
  uint32_t i, j;
};

void make_swaps(int m, std::vector<SwapPair> &pairs) {
  for (int i = 0, j = 0; i < m; i++) {
    if (i < j) pairs.push_back({uint32_t(i), uint32_t(j)});
    int bit = m >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

/* Complex FFT of m points (interleaved re, im) with e^(+2 pi i j k / m), or with the minus
 * sign when Inverse; radix 2, decimation in time after a bit-reversal permutation. */
template <bool Inverse>
void complex_fft(const ZuvoFftDsp *dsp, int m, float *a, const float *tw, int M) {
  static Shared<SwapPair> swaps[kLengths];
  for (const SwapPair &s : shared_table(swaps, m, make_swaps)) {
    float *p = a + 2 * s.i, *q = a + 2 * s.j;
    float r = p[0], u = p[1];
    p[0] = q[0];
    p[1] = q[1];
    q[0] = r;
    q[1] = u;
  }
  if (m == 2) {
    float r0 = a[0], i0 = a[1], r1 = a[2], i1 = a[3];
    a[0] = r0 + r1;
    a[1] = i0 + i1;
    a[2] = r0 - r1;
    a[3] = i0 - i1;
  }
  if (m >= 4) dsp->first_stages(m, a, Inverse ? 1 : 0);
  for (int len = 8; len <= m; len <<= 1) dsp->stage(m, len, a, tw, M, Inverse ? 1 : 0);
}

/* Real-data step between the complex FFT of the n/2 pairs and the real spectrum. */
void real_forward_step(int n, float *a, const float *tab, int c) {
  int m = n / 2;
  int stride = 4 * c / n;
  for (int k = 1; k < m / 2; k++) {
    /* cos and sin of the quarter-wave angle (pi / 2) j / c, 0 < j < c */
    const int j = k * stride;
    const float wr = tab[j], wi = tab[c - j];
    float ar = a[2 * k], ai = a[2 * k + 1];
    float br = a[2 * (m - k)], bi = -a[2 * (m - k) + 1]; /* conj Z[m-k] */
    float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    /* O = -i (A - B) / 2 */
    float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
    float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    a[2 * k] = er + tr;
    a[2 * k + 1] = ei + ti;
    a[2 * (m - k)] = er - tr;
    a[2 * (m - k) + 1] = -(ei - ti);
  }
  float r0 = a[0], i0 = a[1];
  a[0] = r0 + i0;
  a[1] = r0 - i0;
}

void portable_real_inverse(int n, float *a, const float *tab, int c) {
  int m = n / 2;
  int stride = 4 * c / n;
  zuvo_fft::real_inverse_ends(a);
  /* cos and sin of the quarter-wave angle (pi / 2) j / c, 0 < j < c */
  for (int k = 1; k < m / 2; k++) zuvo_fft::real_inverse_pair(a, m, k, tab[k * stride], tab[c - k * stride]);
}

void rfft(int n, int direction, float *a, int *ip, float *w) {
  const float *tw = w;
  int M = 2 * ip[0];
  const float *tab = w + ip[0];
  int c = ip[1];
  const ZuvoFftDsp *dsp = ZuvoFftDspGet(ZuvoCpuFlags());
  if (direction >= 0) {
    complex_fft<false>(dsp, n / 2, a, tw, M);
    real_forward_step(n, a, tab, c);
  } else {
    dsp->real_inverse(n, a, tab, c);
    complex_fft<true>(dsp, n / 2, a, tw, M);
  }
}

}  // namespace

extern "C" void ZuvoFftDspInit(ZuvoFftDsp *dsp, uint32_t cpu_flags) {
  dsp->stage = portable_stage;
  dsp->first_stages = portable_first_stages;
  dsp->real_inverse = portable_real_inverse;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoFftDspInitSse2(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoFftDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ZuvoFftDsp *ZuvoFftDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoFftDsp> tables(ZuvoFftDspInit);
  return tables.get(cpu_flags);
}

extern "C" int RealFFT(int n, int direction, float *data, int *ip, float *w) {
  if (!valid_length(n, ZUVO_FFT_MAX) || !data || !ip || !w) return -1;
  ensure_tables(n, n / 4, ip, w);
  rfft(n, direction, data, ip, w);
  return 0;
}

extern "C" int RealDCT(int n, int direction, float *data, int *ip, float *w) {
  if (!valid_length(n, ZUVO_DCT_MAX) || !data || !ip || !w) return -1;
  ensure_tables(n, n, ip, w);
  const float *tab = w + ip[0];
  int c = ip[1];
  int stride = c / n;
  float v[ZUVO_DCT_MAX];
  int h = n / 2;
  if (direction < 0) {
    /* Type II through a real DFT of the reordered input (even samples, then odd reversed). */
    for (int j = 0; j < h; j++) {
      v[j] = data[2 * j];
      v[n - 1 - j] = data[2 * j + 1];
    }
    rfft(n, 1, v, ip, w);
    data[0] = v[0];
    data[h] = v[1] * tab[c / 2];
    for (int k = 1; k < h; k++) {
      const int j = k * stride;
      const float co = tab[j], si = tab[c - j];
      float r = v[2 * k], i = v[2 * k + 1];
      data[k] = r * co - i * si;
      data[n - k] = r * si + i * co;
    }
  } else {
    /* Type III: build the Hermitian spectrum, inverse real DFT, then undo the reordering. */
    v[0] = 2.0f * data[0];
    v[1] = 2.0f * data[h] * tab[c / 2];
    for (int k = 1; k < h; k++) {
      const int j = k * stride;
      const float co = tab[j], si = tab[c - j];
      float x = data[k], y = data[n - k];
      v[2 * k] = x * co + y * si;
      v[2 * k + 1] = y * co - x * si;
    }
    rfft(n, -1, v, ip, w);
    for (int j = 0; j < h; j++) {
      data[2 * j] = v[j];
      data[2 * j + 1] = v[n - 1 - j];
    }
  }
  return 0;
}
